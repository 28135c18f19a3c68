/*
 * Drives the file channels, the serial port and the printer against a fake machine, then compares
 * the bytes left in fm.files and the code left in last_error. The handler installed by the fixture
 * records an error and resumes, so a refused call returns to the test, which can look at the state
 * it left behind. Each test starts with last_error at 0, and a test that runs several failing
 * steps has to clear it between them.
 */
#include "platform/channels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_input.h"
#include "platform/printer.h"
#include "platform/serial_channel.h"
#include "testing/program_test.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

/// File channels and closing every channel on the fake machine, with errors recorded in last_error.
class ChannelTest : public ProgramTest {
 protected:
  ChannelTest() {
    install({"test", HandlerKind::record_and_resume, nullptr});
    last_error = 0;
  }
};

TEST_F(ChannelTest, WriteFormRecords) {
  open_write(kWriteChannel, "LOG.CSV");
  file_write_record(kWriteChannel, {145.01f, int16_t{3}, int16_t{20}, int16_t{45},
                                    std::string("12:01"), std::string("12:34")});
  // A fraction below 1 loses its leading zero in the write form, so -0.5 becomes -.5, and an empty
  // text still gets its pair of quotes.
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
  // The seven characters of 145.010 leave the column at 8, so this tab adds three blanks. The
  // number item then brings its own blank for the sign, which puts the 3 in column 12.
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
  // Without the restart the counter would already be past column 4 and the tab would end the line,
  // instead of giving the three blanks expected before the a.
  file_tab(kWriteChannel, 4);
  file_print(kWriteChannel, "a");
  // Zones of 14 columns, with no line width in a file.
  file_zone(kWriteChannel);
  file_print(kWriteChannel, "b");
  file_print(kWriteChannel, std::string(60, '-'));
  // The b stands in column 15 and the dashes fill 16 to 75, so the counter is at 76. The next zone
  // after that starts at 85, which makes nine blanks.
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
  // IN.DAT has to exist: if its open failed, the channel would stay closed and the write would
  // report a bad number, not a bad mode.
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
    // Starting from closed channels keeps a file opened by one case from changing the error of the
    // next.
    close_all();
    last_error = 0;
    c.step();
    EXPECT_EQ(last_error, c.code);
  }
  close_all();
  EXPECT_EQ(fm.open_file_count(), 0);
  // A refused open must not leave an empty file under its name.
  EXPECT_FALSE(fm.files.count(""));
  EXPECT_FALSE(fm.files.count("A:\\NODIR\\X.TXT"));
}

TEST_F(ChannelTest, OpeningAnOpenChannelIsFileAlreadyOpen) {
  open_write(kWriteChannel, "ONE.TXT");
  // The second open is refused without creating TWO.TXT, and the channel stays attached to
  // ONE.TXT.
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
  // Five of the ten bytes are used up, so only 67890 still fits. The error has to come from this
  // print, not from the later close.
  file_print(kWriteChannel, "6789012345");
  EXPECT_EQ(last_error, kDiskFull);
  close_channel(kWriteChannel);
  EXPECT_EQ(fm.files["FULL.TXT"], "1234567890");
}

TEST_F(ChannelTest, CloseAllEndsAPrintoutOnlyWhenOneIsUnderWay) {
  close_all();
  EXPECT_EQ(fm.printer_jobs_ended, 0);
  lprint("x");
  lprint_line_end();
  close_all();
  EXPECT_EQ(fm.printer_jobs_ended, 1);
  // The previous call ended the printout, so this one finds none under way and the count stays at
  // 1.
  close_all();
  EXPECT_EQ(fm.printer_jobs_ended, 1);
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
  // The machine still holds the port and the file although channel_open denies both, so
  // reset_channels is no substitute for close_all.
  EXPECT_TRUE(fm.serial_is_open());
  EXPECT_EQ(fm.open_file_count(), 1);
  EXPECT_EQ(last_error, 0);
}

}  // namespace
}  // namespace korvel
