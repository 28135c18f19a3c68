/*
 * Runs the field readers and the end-of-file test on files that the fake machine holds in memory.
 * The fixture's helpers preset the target with a marker, so a read that stores nothing shows in
 * the value they return. Errors are recorded in last_error and the code carries on, so a test sets
 * last_error back to 0 before it checks the next outcome. The last test brings its own machine,
 * which adds up the bytes asked for.
 */
#include "platform/file_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/channels.h"
#include "testing/program_test.h"

namespace korvel {
namespace {

using namespace korvel::testing;

/// Input fields of a file channel on the fake machine, with errors recorded in last_error.
class FileInputTest : public ProgramTest {
 protected:
  // With a handler that resumes, raise_error() returns to the reader, so a test can check both the
  // error and the target after a failed read.
  FileInputTest() {
    install({"test", HandlerKind::record_and_resume, nullptr});
    last_error = 0;
  }
  // A failed ASSERT leaves only this helper; the calling test runs on.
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
  // No test file contains -99, so getting it back means the target was not written.
  float number_field() {
    float v = -99;
    input_number_field(kReadChannel, v);
    return v;
  }
};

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

// The contents show where each field stops. In "12 ,13" the blank ends the 12, then the blank and
// the comma are both taken, so the next field is 13 and not an empty one.
TEST_F(FileInputTest, InputFieldsSplitLinesAsTheLoaderReadsThem) {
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
    // The cases share one channel, so it is closed before the next file is opened on it.
    close_all();
    open_file(c.content);
    for (const Field& f : c.fields) {
      // Unread blanks are not the end: after "FM" the three blanks of the last case still count as
      // a field, which reads as "".
      ASSERT_FALSE(end_of_file(kReadChannel));
      if (f.kind == 'T')
        EXPECT_EQ(text_field(), f.text);
      else
        EXPECT_EQ(number_field(), f.number);
      EXPECT_EQ(last_error, 0);
    }
    // Fails if a separator is left behind, such as the LF of a final CR LF.
    EXPECT_TRUE(end_of_file(kReadChannel));
  }
}

// The end is found before any field text is taken, so neither kind of read touches its target. An
// empty file behaves the same from its first read.
TEST_F(FileInputTest, ReadingAtTheEndIsInputPastEndAndLeavesTheTarget) {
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

// 1E40 fits a double but not a single; 1E400 is too large even for a double. The field and its
// line end are taken before the text is converted, so the read after an overflow starts on the
// next line.
TEST_F(FileInputTest, NumberFieldTooLargeForASingleIsOverflow) {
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

// Each fetch replaces the lookahead, so a long field survives only because its text is gathered in
// a separate string. Plain and quoted fields have loops of their own, hence one of each.
TEST_F(FileInputTest, FieldsLongerThanAReadChunkStayWhole) {
  const std::string longer(10000, 'x');
  open_file(longer + "\r\n\"" + longer + "\"\r\nend\r\n");
  EXPECT_EQ(text_field(), longer);
  EXPECT_EQ(text_field(), longer);
  EXPECT_EQ(text_field(), "end");
  EXPECT_EQ(last_error, 0);
}

// 32767 bytes just fit; the 32768th raises the error. Those bytes stay taken, so 67232 of the
// 100000 z's remain, enough for the number read to hit the same limit.
TEST_F(FileInputTest, AFieldBeyondStringSpaceStopsTheRead) {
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
  // Skipped blanks never reach the text, so they are counted separately against the same limit.
  open_file(std::string(100000, ' '));  // nothing but blanks cannot keep a read going either
  EXPECT_EQ(text_field(), "unchanged");
  EXPECT_EQ(last_error, kOutOfStringSpace);
}

/// Counts what the program asks of the disk.
class ReadCountingMachine : public FakeMachine {
 public:
  // Adds the size requested, not the size delivered.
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
  // The file is over 4 MiB, so this bound is about a 64th of it: reading it whole, or looking for
  // the end of the third line, would fail.
  EXPECT_LE(m.asked, 65536u);
  // The channel is closed while the machine it was opened on still exists.
  close_all();
  reset_error_slot();
}

}  // namespace
}  // namespace korvel
