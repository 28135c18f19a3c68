#include "platform/channels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_input.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/serial_channel.h"
#include "testing/program_test.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

/// Channels on the fake machine, with errors recorded in last_error.
class ChannelTest : public ProgramTest {
 protected:
  ChannelTest() {
    install({"test", HandlerKind::record_and_resume, nullptr});
    last_error = 0;
  }
  void open_file(const std::string& content) {
    fm.files["SCAN.DAT"] = content;
    open_read(kReadChannel, "SCAN.DAT");
    ASSERT_EQ(last_error, 0);
  }
  std::string text_field() {
    std::string s = "unchanged";
    input_text_field(kReadChannel, s);
    return s;
  }
  float number_field() {
    float v = -99;
    input_number_field(kReadChannel, v);
    return v;
  }
};

// --- input fields

struct Field {
  char kind;  ///< 'T' text field, 'N' number field
  std::string text;
  float number = 0;
};

struct FieldCase {
  const char* name;
  std::string content;
  std::vector<Field> fields;  ///< all read without error; the file then ends
};

TEST_F(ChannelTest, InputFieldsSplitLinesAsTheLoaderReadsThem) {
  const FieldCase cases[] = {
      {"CR LF lines", "FMN\r\n100\r\n145.01\r\n", {{'T', "FMN"}, {'N', "", 100}, {'T', "145.01"}}},
      {"CR only", "FM\r100\r145.01\r", {{'T', "FM"}, {'N', "", 100}, {'T', "145.01"}}},
      {"LF lines", "FMN\n100\n145.01\n", {{'T', "FMN"}, {'N', "", 100}, {'T', "145.01"}}},
      {"lone LF ends a line",
       "FM\n100\r\n\n145.01",
       {{'T', "FM"}, {'N', "", 100}, {'T', ""}, {'T', "145.01"}}},
      {"after the closing quote to the LF", "\"ab\"cd\nef\n", {{'T', "ab"}, {'T', "ef"}}},
      {"commas",
       "145.01,145.03\r\n7,8\r\n",
       {{'T', "145.01"}, {'T', "145.03"}, {'N', "", 7}, {'N', "", 8}}},
      {"blanks around a text", "   usb   \r\n", {{'T', "usb"}}},
      {"tabs are not blanks", "\tFM\t\r\n", {{'T', "\tFM\t"}}},
      {"empty lines", "\r\n\r\n  \r\n5\r\n", {{'T', ""}, {'N', "", 0}, {'T', ""}, {'N', "", 5}}},
      {"quoted field", "\"a, b \",\"c\"\r\n", {{'T', "a, b "}, {'T', "c"}}},
      {"quoted field keeps line ends", "\"x\r\ny\"\r\n", {{'T', "x\r\ny"}}},
      {"after the closing quote", "\"ab\"cd,ef\r\n", {{'T', "ab"}, {'T', "ef"}}},
      {"quote inside a field", "a\"b\r\n", {{'T', "a\"b"}}},
      {"number ends at a blank",
       "100 ms\r\n145.01\r\n",
       {{'N', "", 100}, {'T', "ms"}, {'T', "145.01"}}},
      {"blanks behind a number", "100   \r\n145.01\r\n", {{'N', "", 100}, {'T', "145.01"}}},
      {"number then comma", "12 ,13\r\n", {{'N', "", 12}, {'N', "", 13}}},
      {"not a number", "abc\r\n\"5\"\r\n", {{'N', "", 0}, {'N', "", 0}}},
      {"number text forms",
       "145.01 MHz\r\n-2.5E1\r\n1D2\r\n",
       {{'N', "", 145.01f}, {'T', "MHz"}, {'N', "", -25}, {'N', "", 100}}},
      {"no line end at the end", "FM\r\n100", {{'T', "FM"}, {'N', "", 100}}},
      {"blanks at the very end", "FM\r\n   ", {{'T', "FM"}, {'T', ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    close_all();
    open_file(c.content);
    for (const Field& f : c.fields) {
      ASSERT_FALSE(end_of_file(kReadChannel));
      if (f.kind == 'T')
        EXPECT_EQ(text_field(), f.text);
      else
        EXPECT_EQ(number_field(), f.number);
      EXPECT_EQ(last_error, 0);
    }
    EXPECT_TRUE(end_of_file(kReadChannel));
  }
}

TEST_F(ChannelTest, ReadingAtTheEndIsInputPastEndAndLeavesTheTarget) {
  open_file("FM\r\n");
  EXPECT_EQ(text_field(), "FM");
  EXPECT_TRUE(end_of_file(kReadChannel));
  EXPECT_EQ(text_field(), "unchanged");
  EXPECT_EQ(last_error, kInputPastEnd);
  last_error = 0;
  EXPECT_EQ(number_field(), -99);
  EXPECT_EQ(last_error, kInputPastEnd);

  close_all();
  last_error = 0;
  open_file("");
  EXPECT_TRUE(end_of_file(kReadChannel));
  EXPECT_EQ(text_field(), "unchanged");
  EXPECT_EQ(last_error, kInputPastEnd);
}

TEST_F(ChannelTest, NumberFieldTooLargeForASingleIsOverflow) {
  open_file("1E40\r\n1E400\r\n7\r\n");
  EXPECT_EQ(number_field(), -99);
  EXPECT_EQ(last_error, kOverflow);
  last_error = 0;
  EXPECT_EQ(number_field(), -99);
  EXPECT_EQ(last_error, kOverflow);
  last_error = 0;
  EXPECT_EQ(number_field(), 7);  // the bad fields were still taken
  EXPECT_EQ(last_error, 0);
}

TEST_F(ChannelTest, FieldsLongerThanAReadChunkStayWhole) {
  const std::string longer(10000, 'x');
  open_file(longer + "\r\n\"" + longer + "\"\r\nend\r\n");
  EXPECT_EQ(text_field(), longer);
  EXPECT_EQ(text_field(), longer);
  EXPECT_EQ(text_field(), "end");
  EXPECT_EQ(last_error, 0);
}

TEST_F(ChannelTest, AFieldBeyondStringSpaceStopsTheRead) {
  open_file(std::string(32767, 'y') + "\r\n" + std::string(100000, 'z'));
  EXPECT_EQ(text_field().size(), 32767u);
  EXPECT_EQ(last_error, 0);
  EXPECT_EQ(text_field(), "unchanged");
  EXPECT_EQ(last_error, kOutOfStringSpace);
  last_error = 0;
  EXPECT_EQ(number_field(), -99);
  EXPECT_EQ(last_error, kOutOfStringSpace);

  close_all();
  last_error = 0;
  open_file(std::string(100000, ' '));  // nothing but blanks cannot keep a read going either
  EXPECT_EQ(text_field(), "unchanged");
  EXPECT_EQ(last_error, kOutOfStringSpace);
}

/// Counts what the program asks of the disk.
class ReadCountingMachine : public FakeMachine {
 public:
  int file_read(int handle, std::size_t n, std::string& out) override {
    asked += n;
    return FakeMachine::file_read(handle, n, out);
  }
  std::size_t asked = 0;
};

TEST(FileInput, ReadsOnlyWhatAFieldNeeds) {
  ReadCountingMachine m;
  power_on(m);
  install({"test", HandlerKind::record_and_resume, nullptr});
  m.files["BIG.DAT"] = "FM\r\n100\r\n" + std::string(1 << 22, '1');
  open_read(kReadChannel, "BIG.DAT");
  std::string mode;
  float delay = 0;
  input_text_field(kReadChannel, mode);
  input_number_field(kReadChannel, delay);
  EXPECT_EQ(mode, "FM");
  EXPECT_EQ(delay, 100);
  EXPECT_FALSE(end_of_file(kReadChannel));
  EXPECT_LE(m.asked, 65536u);
  close_all();
  reset_error_slot();
}

// --- writing files

TEST_F(ChannelTest, WriteFormRecords) {
  open_write(kWriteChannel, "LOG.CSV");
  file_write_record(kWriteChannel, {145.01f, int16_t{3}, int16_t{20}, int16_t{45},
                                    std::string("12:01"), std::string("12:34")});
  file_write_record(kWriteChannel, {1296.1f, -0.5f, int32_t{-7}, std::string("")});
  close_channel(kWriteChannel);
  EXPECT_EQ(last_error, 0);
  EXPECT_EQ(fm.files["LOG.CSV"],
            "145.01,3,20,45,\"12:01\",\"12:34\"\r\n"
            "1296.1,-.5,-7,\"\"\r\n");
}

TEST_F(ChannelTest, ItemsTabsAndZonesWithTheFilesOwnColumn) {
  open_write(kWriteChannel, "LOG.TXT");
  // An entry line of the text table.
  file_print(kWriteChannel, "145.010");
  file_tab(kWriteChannel, 11);
  file_print_number(kWriteChannel, int16_t{3});
  file_tab(kWriteChannel, 18);
  file_print_number(kWriteChannel, int16_t{20});
  file_tab(kWriteChannel, 23);
  file_print_number(kWriteChannel, int16_t{45});
  file_tab(kWriteChannel, 30);
  file_print(kWriteChannel, "12:01");
  file_print(kWriteChannel, " ");
  file_print(kWriteChannel, "12:34");
  file_line_end(kWriteChannel);
  // A CR written inside a text item starts the column count again.
  file_print(kWriteChannel, "No Passes: ");
  file_print_number(kWriteChannel, int32_t{12});
  file_print(kWriteChannel, "\r\n");
  file_tab(kWriteChannel, 4);
  file_print(kWriteChannel, "a");
  // Zones of 14 columns, with no line width in a file.
  file_zone(kWriteChannel);
  file_print(kWriteChannel, "b");
  file_print(kWriteChannel, std::string(60, '-'));
  file_zone(kWriteChannel);
  file_print_number(kWriteChannel, 1.5f);
  // Tab to a column already passed: the line ends first.
  file_tab(kWriteChannel, 3);
  file_print(kWriteChannel, "c");
  file_line_end(kWriteChannel);
  close_channel(kWriteChannel);

  EXPECT_EQ(last_error, 0);
  EXPECT_EQ(fm.files["LOG.TXT"],
            "145.010    3      20   45    12:01 12:34\r\n"
            "No Passes:  12 \r\n"
            "   a" +
                std::string(10, ' ') + "b" + std::string(60, '-') + std::string(85 - 76, ' ') +
                " 1.5 \r\n  c\r\n");
}

TEST_F(ChannelTest, FileErrorsFromTheChannelsAndTheDisk) {
  struct Case {
    const char* name;
    std::function<void()> step;
    int code;
  };
  fm.fail_open("A:\\NODIR\\X.TXT", kPathNotFound);
  fm.files["IN.DAT"] = "1\r\n";
  const Case cases[] = {
      {"write to a channel not open", [] { file_print(kWriteChannel, "x"); }, kBadFileNameOrNumber},
      {"read a channel not open",
       [] {
         std::string s;
         input_text_field(kReadChannel, s);
       },
       kBadFileNameOrNumber},
      {"end of a channel not open", [] { EXPECT_TRUE(end_of_file(kReadChannel)); },
       kBadFileNameOrNumber},
      {"empty name", [] { open_write(kWriteChannel, ""); }, kBadFileName},
      {"missing file", [] { open_read(kReadChannel, "NONE.DAT"); }, kFileNotFound},
      {"missing path", [] { open_write(kWriteChannel, "A:\\NODIR\\X.TXT"); }, kPathNotFound},
      {"channel number", [] { open_write(0, "X.TXT"); }, kBadFileNameOrNumber},
      {"write to a read channel",
       [] {
         open_read(kReadChannel, "IN.DAT");
         file_print(kReadChannel, "x");
       },
       kBadFileMode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    close_all();
    last_error = 0;
    c.step();
    EXPECT_EQ(last_error, c.code);
  }
  close_all();
  EXPECT_EQ(fm.open_file_count(), 0);
  EXPECT_FALSE(fm.files.count(""));
  EXPECT_FALSE(fm.files.count("A:\\NODIR\\X.TXT"));
}

TEST_F(ChannelTest, OpeningAnOpenChannelIsFileAlreadyOpen) {
  open_write(kWriteChannel, "ONE.TXT");
  open_write(kWriteChannel, "TWO.TXT");
  EXPECT_EQ(last_error, kFileAlreadyOpen);
  EXPECT_FALSE(fm.files.count("TWO.TXT"));
  file_print(kWriteChannel, "still one");
  close_channel(kWriteChannel);
  EXPECT_EQ(fm.files["ONE.TXT"], "still one");
  EXPECT_FALSE(channel_open(kWriteChannel));
}

TEST_F(ChannelTest, DiskFullIsRaisedAndWhatWasWrittenStays) {
  open_write(kWriteChannel, "FULL.TXT");
  fm.disk_full_after(10);
  file_print(kWriteChannel, "12345");
  EXPECT_EQ(last_error, 0);
  file_print(kWriteChannel, "6789012345");
  EXPECT_EQ(last_error, kDiskFull);
  close_channel(kWriteChannel);
  EXPECT_EQ(fm.files["FULL.TXT"], "1234567890");
}

// --- printer

TEST_F(ChannelTest, PrinterLinesEndWithCrLfAndKeepToEightyColumns) {
  lprint("Start Time: ");
  lprint("12:00:00");
  lprint_line_end();
  lprint("No. Passes:");
  lprint_number(int32_t{3});
  lprint_line_end();
  lprint("a");
  lprint_tab(5);
  lprint_number(1.5f);
  lprint_zone();
  lprint("b");
  lprint_line_end();
  lprint(std::string(75, '-'));
  lprint("123456");  // does not fit: a new line first
  lprint_tab(3);     // already past column 3
  lprint("c");
  lprint(std::string(69, '='));
  lprint_zone();  // from column 71 on the next zone is on the next line
  lprint("d");
  lprint_line_end();
  EXPECT_EQ(last_error, 0);
  EXPECT_EQ(fm.printout,
            "Start Time: 12:00:00\r\n"
            "No. Passes: 3 \r\n"
            "a   "
            " 1.5 "
            "     "
            "b\r\n" +
                std::string(75, '-') + "\r\n123456\r\n  c" + std::string(69, '=') + "\r\nd\r\n");
}

TEST_F(ChannelTest, PrinterFaultsRaiseTheMachinesCode) {
  fm.printer_fail_after(5, kOutOfPaper);
  lprint("Start Time: ");
  EXPECT_EQ(last_error, kOutOfPaper);
  EXPECT_EQ(fm.printout, "Start");
  close_all();
  EXPECT_EQ(fm.printer_jobs_ended, 1);  // the printout was under way
}

// A spooler command that fails says so only when the job ends: raised like a
// write's error, except when everything is being closed.
TEST_F(ChannelTest, AJobThatFailsAtItsEndRaisesItsCode) {
  fm.printer_job_result = kDeviceFault;
  lprint("x");
  lprint_line_end();
  EXPECT_EQ(last_error, 0);
  printer_end_job();
  EXPECT_EQ(last_error, kDeviceFault);
  EXPECT_EQ(fm.printer_jobs_ended, 1);
  last_error = 0;
  lprint("y");
  close_all();
  EXPECT_EQ(last_error, 0);
  EXPECT_EQ(fm.printer_jobs_ended, 2);
}

TEST_F(ChannelTest, CloseAllEndsAPrintoutOnlyWhenOneIsUnderWay) {
  close_all();
  EXPECT_EQ(fm.printer_jobs_ended, 0);
  lprint("x");
  lprint_line_end();
  close_all();
  EXPECT_EQ(fm.printer_jobs_ended, 1);
  close_all();
  EXPECT_EQ(fm.printer_jobs_ended, 1);
}

// --- serial port

TEST_F(ChannelTest, OpenSerialTakesTheProgramsSettingsOnly) {
  open_serial(kCom2Settings);
  EXPECT_EQ(last_error, 0);
  EXPECT_TRUE(channel_open(kSerialChannel));
  EXPECT_EQ(fm.serial_port(), 2);

  open_serial(kCom1Settings);
  EXPECT_EQ(last_error, kFileAlreadyOpen);
  EXPECT_EQ(fm.serial_port(), 2);
  close_channel(kSerialChannel);
  EXPECT_FALSE(fm.serial_is_open());

  for (const char* refused : {"COM3:4800,N,8,2,CS,DS,CD", "COM1:9600,N,8,2", "COM1:4800,E,8,2",
                              "COM1:4800,N,8,2,CS1000", "LPT1:", "COM1", ""}) {
    last_error = 0;
    open_serial(refused);
    EXPECT_EQ(last_error, kBadFileName) << refused;
    EXPECT_FALSE(fm.serial_is_open()) << refused;
  }
  last_error = 0;
  open_serial("com1:4800,n,8,2");
  EXPECT_EQ(last_error, 0);
  EXPECT_EQ(fm.serial_port(), 1);
}

TEST_F(ChannelTest, APortTheMachineCannotOpenRaisesItsCode) {
  fm.fail_serial_open(1, kDeviceUnavailable);
  open_serial(kCom1Settings);
  EXPECT_EQ(last_error, kDeviceUnavailable);
  EXPECT_FALSE(channel_open(kSerialChannel));
  last_error = 0;
  serial_print("x", false);
  EXPECT_EQ(last_error, kBadFileNameOrNumber);
  EXPECT_TRUE(fm.wire().empty());
  EXPECT_EQ(serial_bytes_waiting(), 0);
}

TEST_F(ChannelTest, SerialWritesGoOutWholeWithOnlyACrAdded) {
  open_serial(kCom1Settings);
  const std::string command("\x00\x07\x08\xFF\x80", 5);
  serial_print(command, false);
  serial_print(command, true);
  serial_print(std::string(300, 'a'), false);
  ASSERT_EQ(fm.writes().size(), 3u);
  EXPECT_EQ(fm.writes()[0].second, command);
  EXPECT_EQ(fm.writes()[1].second, command + "\r");
  EXPECT_EQ(fm.writes()[2].second, std::string(300, 'a'));

  fm.fail_serial_write(1, kDeviceIoError);
  serial_print(command, false);
  EXPECT_EQ(last_error, kDeviceIoError);
}

TEST_F(ChannelTest, SerialReadWaitsWhileBytesKeepComing) {
  open_serial(kCom1Settings);
  fm.arrive_at(0.1, "ab");
  fm.arrive_at(0.45, "c");
  fm.arrive_at(0.9, "de");
  fm.arrive_at(1.0, "f");
  EXPECT_EQ(serial_read(5), "abcde");
  EXPECT_NEAR(fm.now(), 0.9, 1e-9);
  EXPECT_EQ(serial_bytes_waiting(), 0);
  EXPECT_EQ(serial_read(1), "f");
  EXPECT_EQ(serial_bytes_waiting(), 0);
}

TEST_F(ChannelTest, SerialReadEndsHalfASecondAfterTheLineFallsSilent) {
  open_serial(kCom1Settings);
  fm.arrive_at(0.2, "\x80\x01\x02\x03");
  EXPECT_EQ(serial_read(5), "\x80\x01\x02\x03");
  EXPECT_NEAR(fm.now(), 0.7, 0.01);
  EXPECT_EQ(serial_read(5), "");
  EXPECT_NEAR(fm.now(), 1.2, 0.01);
}

TEST_F(ChannelTest, SerialReadRunsNoKeyHandler) {
  bool served = false;
  define_key(15, 0, 59);
  set_key_handler(15, [&served] { served = true; });
  key_enable(15);
  open_serial(kCom1Settings);
  fm.press_at(0.05, FakeMachine::function_key(1));
  fm.arrive_at(0.1, "12345");
  EXPECT_EQ(serial_read(5), "12345");
  EXPECT_FALSE(served);
  boundary();
  EXPECT_TRUE(served);
}

TEST_F(ChannelTest, CloseAllAndResetChannels) {
  open_serial(kCom1Settings);
  fm.files["IN.DAT"] = "x";
  open_read(kReadChannel, "IN.DAT");
  open_write(kWriteChannel, "OUT.TXT");
  EXPECT_EQ(fm.open_file_count(), 2);
  close_all();
  EXPECT_FALSE(fm.serial_is_open());
  EXPECT_EQ(fm.open_file_count(), 0);
  for (int ch : {kSerialChannel, kWriteChannel, kReadChannel}) EXPECT_FALSE(channel_open(ch));

  open_serial(kCom1Settings);
  open_write(kWriteChannel, "OUT.TXT");
  reset_channels();  // forgets, without asking the machine
  EXPECT_FALSE(channel_open(kSerialChannel));
  EXPECT_FALSE(channel_open(kWriteChannel));
  EXPECT_TRUE(fm.serial_is_open());
  EXPECT_EQ(fm.open_file_count(), 1);
  EXPECT_EQ(last_error, 0);
}

}  // namespace
}  // namespace korvel
