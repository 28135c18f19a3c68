/*
 * Checks how load_scan_file turns the text of a scan file into a mode, a delay and a sorted table
 * in kHz, and how it ends the program on bad input. start() readies a machine and fills plan with
 * marker values; a test then loads a file and compares plan, screen rows, serial bytes and open
 * files. Loops over stored contents call fresh() before each load, because all of that state
 * carries over from one load to the next. The last tests swap the stored files for an endless byte
 * stream to show that reading is bounded.
 */
#include "plan/scan_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/channels.h"
#include "platform/numbers.h"
#include "platform/serial_channel.h"
#include "testing/program_test.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// Marker for values the loader has not written. Accepted frequencies are stored as 50000 to
// 1300000, so a table entry of -7 cannot have come from a file.
constexpr float kUntouched = -7;
const char* const kName = "SCAN.TXT";

/// A fixture as stored (CR LF) or with every CR LF written as a lone LF.
enum class LineEnds { kCrLf, kLf };
constexpr LineEnds kBothLineEnds[] = {LineEnds::kCrLf, LineEnds::kLf};

const char* line_ends_name(LineEnds ends) {
  return ends == LineEnds::kCrLf ? " (CR LF)" : " (LF)";
}

std::string with_line_ends(std::string text, LineEnds ends) {
  if (ends == LineEnds::kCrLf) return text;
  // Each pass drops the CR of the first pair and searches again from the start, so CR CR LF
  // shrinks to a lone LF too. A CR with no LF after it stays, which leaves CR-only files
  // unchanged.
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

class ScanFileTest : public ProgramTest {
 protected:
  ScanFileTest() { start(fm); }

  /// As the port check leaves things: banner on row 1, cursor at row 2, CAT on.
  void start(FakeMachine& machine) {
    // Only a pointer is kept: the machine must outlive the loads and checks made through it.
    m = &machine;
    power_on(machine);
    reset_program_state();
    open_serial(kCom1Settings);
    print("banner");
    print_line();
    plan.mode = "?";
    plan.count = plan.delay = kUntouched;
    plan.F.fill(kUntouched);
  }
  void fresh() {
    // The new machine is built before the old one is destroyed; m still points to the old one
    // until start() moves it.
    own = std::make_unique<FakeMachine>();
    start(*own);
  }

  /// Loads `content` as the scan file; true when the program ended inside.
  bool load(const std::string& content) {
    m->files[kName] = content;
    return load_named(kName);
  }
  // A fault makes load_scan_file throw ProgramEnd, which becomes true here. Another kind of
  // exception passes through and fails the test.
  bool load_named(const std::string& name) {
    try {
      load_scan_file(plan.mode, name, plan.F, plan.count, plan.delay);
    } catch (const ProgramEnd&) {
      return true;
    }
    return false;
  }

  // Valid only after a load that returned false: with count still at the marker -7, the end of the
  // range would lie before its beginning.
  std::vector<float> table() const {
    return std::vector<float>(plan.F.begin() + 1,
                              plan.F.begin() + 1 + static_cast<int>(plan.count));
  }
  /// Nothing outside entries 1..count was written.
  void expect_rest_untouched() const {
    EXPECT_EQ(plan.F[0], kUntouched);
    // After five frequencies this checks entry 6 up to kTableLast. ASSERT_EQ stops at the first
    // changed entry instead of reporting hundreds, but it leaves only this helper, and the calling
    // test goes on.
    for (int i = static_cast<int>(plan.count) + 1; i <= kTableLast; ++i)
      ASSERT_EQ(plan.F[i], kUntouched) << "entry " << i;
  }

  std::unique_ptr<FakeMachine> own;
  FakeMachine* m = nullptr;
};

TEST_F(ScanFileTest, HelpExampleLoadsSortedInKhz) {
  ASSERT_FALSE(load("FMN\r\n100\r\n145.01\r\n145.03\r\n144.202\r\n444\r\n50.055\r\n"));
  EXPECT_EQ(plan.mode, "FMN");
  EXPECT_EQ(plan.delay, 100.0f);
  EXPECT_EQ(plan.count, 5.0f);
  // MHz in the file become kHz in the table, so 145.01 is stored as 145010. 50.055 comes last in
  // the file but first here, because the table is in ascending order.
  EXPECT_EQ(table(), (std::vector<float>{50055, 144202, 145010, 145030, 444000}));
  expect_rest_untouched();
  EXPECT_EQ(trimmed(0, 6), "loading file SCAN.TXT");
  EXPECT_EQ(trimmed(0, 7), "- mode is FMN");
  // The last entry read, as read in MHz.
  EXPECT_EQ(trimmed(0, 8), "- entering:  5    50.055");
  // Row 3 takes the faults found before the list is read, and row 9 is the row after the progress
  // line; both must stay blank on a good load.
  EXPECT_EQ(trimmed(0, 3), "");
  EXPECT_EQ(trimmed(0, 9), "");
  EXPECT_EQ(m->wire(), "") << "a good load leaves CAT on";
  EXPECT_FALSE(channel_open(kReadChannel));
  EXPECT_EQ(m->open_file_count(), 0);
}

TEST_F(ScanFileTest, FileIsOpenedUnderTheNameAsTyped) {
  // The typed command line and the stored file are in lower case while the name passed to the
  // loader is in upper case. The load must still succeed, and the screen must show the passed
  // spelling.
  typed_command_line = "scan.txt /1";
  m->files["scan.txt"] = "FM\r\n100\r\n145\r\n";
  ASSERT_FALSE(load_named("SCAN.TXT"));
  EXPECT_EQ(plan.count, 1.0f);
  EXPECT_EQ(trimmed(0, 6), "loading file SCAN.TXT") << "messages show the name as given";
}

TEST_F(ScanFileTest, FaultsEndWithTheirMessageAndCatOff) {
  struct Case {
    const char* what;
    std::string content;  // "" with no_file: no such file
    bool no_file;
    // Faults in opening, mode or delay land on row 3. A bad first frequency lands on row 8, and a
    // bad second one on row 9, because row 8 then holds the progress line of the first.
    int row;
    std::string message;
  };
  const std::string mode_msg = "- error reading mode (should be FM, FMN, USB, or LSB)";
  // In "100 ms" the delay ends at the blank, so "ms" is left over and is read as frequency No. 1.
  // 1E40 is beyond the largest single, about 3.4E38, and faults both as a delay and as a
  // frequency. "-0" is reported as out of range, whereas an empty line would end the list.
  const std::vector<Case> cases = {
      {"missing file", "", true, 3, "- error opening file SCAN.TXT"},
      {"empty file", "", false, 3, mode_msg},
      {"AM", "AM\r\n100\r\n145\r\n", false, 3, mode_msg},
      {"FM with letters after", "FM x\r\n100\r\n145\r\n", false, 3, mode_msg},
      {"mode only", "FM\r\n", false, 3, "- error reading scan delay rate"},
      {"delay too big", "FM\r\n1E40\r\n145\r\n", false, 3, "- error reading scan delay rate"},
      {"below 50", "FM\r\n100\r\n49.999\r\n", false, 8, "- error reading No. 1  ,value of:49.999"},
      {"above 1300", "FM\r\n100\r\n145\r\n1300.001\r\n", false, 9,
       "- error reading No. 2  ,value of:1300.001"},
      {"letters after the delay", "FM\r\n100 ms\r\n145\r\n", false, 8,
       "- error reading No. 1  ,value of:ms"},
      {"too big for a single", "FM\r\n100\r\n145\r\n1E40\r\n", false, 9,
       "- error reading No. 2  ,value of:1E40"},
      {"minus zero", "FM\r\n100\r\n-0\r\n", false, 8, "- error reading No. 1  ,value of:-0"},
      {"not a number", "FM\r\n100\r\nabc\r\n", false, 8, "- error reading No. 1  ,value of:abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    // An empty string still creates a file, so the empty file gets past opening and faults at the
    // mode; with no entry at all the opening itself fails.
    if (!c.no_file) m->files[kName] = c.content;
    ASSERT_TRUE(load_named(kName));
    EXPECT_EQ(trimmed(0, c.row), c.message);
    EXPECT_EQ(trimmed(0, c.row + 1), "") << "one line only";
    if (c.row == 3) {
      EXPECT_EQ(trimmed(0, 6), "") << "nothing loaded before the fault";
    }
    // Ending on a fault must also clean up: CAT is switched off over the wire, then the port and
    // the scan file are closed.
    EXPECT_EQ(m->wire(), kCatOff);
    EXPECT_FALSE(m->serial_is_open());
    EXPECT_EQ(m->open_file_count(), 0);
  }
}

TEST_F(ScanFileTest, FrequencyBoundsAreInclusive) {
  ASSERT_FALSE(load("FM\r\n100\r\n1300\r\n50\r\n"));
  // 49.999 and 1300.001 are refused in the fault cases, so both limits are pinned from either
  // side. The parentheses around the vector keep its comma from splitting the macro's arguments.
  EXPECT_EQ(table(), (std::vector<float>{50000, 1300000}));
}

TEST_F(ScanFileTest, ModeInAnyCase) {
  struct Case {
    const char* line;
    const char* mode;
  };
  for (const Case& c :
       {Case{"fmn", "FMN"}, Case{" usb ", "USB"}, Case{"Lsb", "LSB"}, Case{"fm", "FM"}}) {
    SCOPED_TRACE(c.line);
    fresh();
    ASSERT_FALSE(load(std::string(c.line) + "\r\n100\r\n145\r\n"));
    EXPECT_EQ(plan.mode, c.mode);
    EXPECT_EQ(trimmed(0, 7), std::string("- mode is ") + c.mode);
  }
}

TEST_F(ScanFileTest, DelayIsTakenAsRead) {
  struct Case {
    const char* line;
    float delay;
  };
  // Text, an empty line and blanks all give a delay of 0 without a fault, and a negative delay is
  // accepted. An empty line ends the list only among the frequencies, not here.
  for (const Case& c : {Case{"abc", 0}, Case{"", 0}, Case{"   ", 0}, Case{"50", 50},
                        Case{"250.5", 250.5f}, Case{"-3", -3}}) {
    SCOPED_TRACE(c.line);
    fresh();
    ASSERT_FALSE(load(std::string("FM\r\n") + c.line + "\r\n145\r\n"));
    EXPECT_EQ(plan.delay, c.delay);
    // The single frequency shows that reading the delay used up exactly its own line. The braces
    // matter: with parentheses this would be a vector of 145000 zeros.
    EXPECT_EQ(table(), std::vector<float>{145000});
  }
}

TEST_F(ScanFileTest, WhereTheListEnds) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<float> table;
  };
  // The list ends at the end of the file or at an empty or blank line, and nothing after that is
  // read: "xyz" would fault if it were. A list with no frequencies is a good load with a count of
  // 0. "145.01 MHz" counts as one frequency, unlike "100 ms" in the delay line, whose unit becomes
  // a field of its own.
  const std::vector<Case> cases = {
      {"ends after the delay", "FM\r\n100\r\n", {}},
      {"ends after the delay without a line end", "FM\r\n100", {}},
      {"empty line after the third",
       "FM\r\n100\r\n147\r\n145\r\n146\r\n\r\nxyz\r\n149\r\n",
       {145000, 146000, 147000}},
      {"blank line after the first", "FM\r\n100\r\n145\r\n   \r\n146\r\n", {145000}},
      {"last line without a line end", "FM\r\n100\r\n145\r\n146", {145000, 146000}},
      {"comma splits a line", "FM\r\n100\r\n145.01,145.03\r\n", {145010, 145030}},
      {"unit after the number", "FM\r\n100\r\n145.01 MHz\r\n", {145010}},
      {"duplicates side by side",
       "FM\r\n100\r\n145\r\n144\r\n145\r\n144\r\n",
       {144000, 144000, 145000, 145000}},
      {"reverse order", "FM\r\n100\r\n145.01\r\n50.055\r\n", {50055, 145010}},
      {"CR line ends", "FM\r100\r145\r146\r", {145000, 146000}},
  };
  for (const Case& c : cases) {
    for (const LineEnds ends : kBothLineEnds) {
      SCOPED_TRACE(std::string(c.what) + line_ends_name(ends));
      fresh();
      ASSERT_FALSE(load(with_line_ends(c.content, ends)));
      EXPECT_EQ(table(), c.table);
      expect_rest_untouched();
      EXPECT_EQ(m->wire(), "");
    }
  }
}

TEST_F(ScanFileTest, LineEndsOfEveryKindEndTheirLine) {
  struct Case {
    const char* what;
    std::string content;
    float delay;
    std::vector<float> table;
  };
  // In "145\r\r\n" the first CR ends the line of 145, and the CR LF after it is an empty line that
  // ends the list. After a closing quote the rest of the line is dropped, so " x" does no harm.
  const std::vector<Case> cases = {
      {"mixed line ends", "FM\r\n100\n145\r146\r\n147\n", 100, {145000, 146000, 147000}},
      {"an empty LF line ends the list", "FM\n100\n145\n\n146\n", 100, {145000}},
      {"an empty LF line is an empty delay", "FM\n\n145\n", 0, {145000}},
      {"blanks before an LF", "FM  \n100   \n145 MHz\n", 100, {145000}},
      {"CR CR LF is an empty line", "FM\r\n100\r\n145\r\r\n146\r\n", 100, {145000}},
      {"text after a quote up to the LF", "FM\n100\n\"145\" x\n146\n", 100, {145000, 146000}},
      {"LF inside quotes is kept", "FM\n100\n\"145\n\"\n146\n", 100, {145000, 146000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    // Loaded exactly as written: with_line_ends() would turn CR CR LF into a single LF and remove
    // the empty line under test.
    ASSERT_FALSE(load(c.content));
    EXPECT_EQ(plan.mode, "FM");
    EXPECT_EQ(plan.delay, c.delay);
    EXPECT_EQ(table(), c.table);
  }
}

TEST_F(ScanFileTest, AtMostAThousandFrequenciesAndTheNextLineIsNeverRead) {
  std::string content = "USB\r\n200\r\n";
  // Runs from 1299 down to 300, so the file is in exactly the reverse of the expected order. The
  // text line added after it is number 1001 and would fault if it were read.
  for (int i = 0; i < 1000; ++i) content += number_text(static_cast<float>(1299 - i)) + "\r\n";
  content += "not a frequency\r\n";
  ASSERT_FALSE(load(content));
  EXPECT_EQ(plan.count, 1000.0f);
  const std::vector<float> t = table();
  ASSERT_EQ(t.size(), 1000u);
  // t starts at table entry 1, so t[0] is 300000 and t[999] is 1299000. Whole numbers this small
  // are exact in a single, so comparing for equality is sound.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(t[i], static_cast<float>((300 + i) * 1000)) << i;
  expect_rest_untouched();
  EXPECT_EQ(trimmed(0, 8), "- entering:  1000    300");
  EXPECT_EQ(m->open_file_count(), 0);
}

TEST_F(ScanFileTest, OddBytesEndWithTheLoadersOwnMessage) {
  struct Case {
    const char* what;
    std::string content;
    int row;
    std::string message;
  };
  const std::string mode_msg = "- error reading mode (should be FM, FMN, USB, or LSB)";
  // Strings holding NUL bytes need an explicit length, since a plain literal would stop at the
  // first NUL. The message is 33 characters plus three NULs, hence 36.
  const std::vector<Case> cases = {
      {"NUL bytes", std::string("FM\r\n100\r\n\0\0\0\r\n", 13), 8,
       std::string("- error reading No. 1  ,value of:\0\0\0", 36)},
      {"binary mode line", std::string("\xff\xfe\x01\x02\r\n100\r\n", 9), 3, mode_msg},
      {"a megabyte without a line end", std::string(1 << 20, 'x'), 3, mode_msg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    ASSERT_TRUE(load(c.content));
    EXPECT_EQ(trimmed(0, c.row), c.message);
    EXPECT_EQ(m->wire(), kCatOff);
  }
}

TEST_F(ScanFileTest, OverlongFrequencyLineIsAFailedRead) {
  // A field longer than a text can hold fails to read: as the first frequency
  // it leaves the empty field text and ends the list; later it leaves the text
  // of the line before, which is then reported with the recorded error.
  const std::string megabyte(1 << 20, '7');
  ASSERT_FALSE(load("FM\r\n100\r\n" + megabyte + "\r\n145\r\n"));
  EXPECT_EQ(plan.count, 0.0f);
  expect_rest_untouched();

  // The first load left its messages on the screen and a count of 0 in plan, so the second needs a
  // new start.
  fresh();
  ASSERT_TRUE(load("FM\r\n100\r\n145\r\n" + megabyte + "\r\n"));
  EXPECT_EQ(trimmed(0, 9), "- error reading No. 2  ,value of:145");
  EXPECT_EQ(m->wire(), kCatOff);
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/tests/fixtures/scan_files/" + name,
                   std::ios::binary);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value. A
  // missing fixture is recorded as a failure and the test goes on with an empty string.
  EXPECT_TRUE(in) << name;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(ScanFileTest, FixtureFilesThatLoad) {
  struct Case {
    const char* file;
    const char* mode;
    float delay;
    std::vector<float> table;  // empty: only the count is checked
    float count;
  };
  const std::vector<Case> cases = {
      {"help_example.txt", "FMN", 100, {50055, 144202, 145010, 145030, 444000}, 5},
      {"thousand_and_one.txt", "USB", 300, {}, 1000},
      {"mixed_separators.txt", "FM", 150.5f, {50000, 144800, 145010, 145030, 430500, 1300000}, 6},
      {"cr_only.txt", "LSB", 100, {145000, 146500}, 2},
      {"empty_line_ends_list.txt", "FM", 100, {145000, 146000, 147000}, 3},
      {"duplicates.txt", "FM", 100, {144000, 144000, 145000, 145000}, 4},
      {"quoted.txt", "USB", 0, {145500, 146000}, 2},  // a quoted delay is no number
      {"lone_lf.txt", "FM", 100, {145000}, 1},
  };
  for (const Case& c : cases) {
    for (const LineEnds ends : kBothLineEnds) {
      SCOPED_TRACE(c.file + std::string(line_ends_name(ends)));
      fresh();
      ASSERT_FALSE(load(with_line_ends(fixture(c.file), ends)));
      EXPECT_EQ(plan.mode, c.mode);
      EXPECT_EQ(plan.delay, c.delay);
      EXPECT_EQ(plan.count, c.count);
      if (!c.table.empty()) {
        EXPECT_EQ(table(), c.table);
      }
      // Compares neighbours, so it checks the order even for the thousand-entry file, whose table
      // is not listed. Equal neighbours pass because duplicates are kept.
      for (int i = 2; static_cast<float>(i) <= plan.count; ++i) ASSERT_LE(plan.F[i - 1], plan.F[i]);
      expect_rest_untouched();
    }
  }
}

TEST_F(ScanFileTest, FixtureFilesThatEnd) {
  struct Case {
    const char* file;
    int row;
    std::string message;
  };
  const std::string mode_msg = "- error reading mode (should be FM, FMN, USB, or LSB)";
  const std::vector<Case> cases = {
      {"empty.txt", 3, mode_msg},
      {"binary.txt", 3, mode_msg},
      {"mode_only.txt", 3, "- error reading scan delay rate"},
      {"overflow.txt", 3, "- error reading scan delay rate"},
      {"delay_with_unit.txt", 8, "- error reading No. 1  ,value of:ms"},
      {"big_number.txt", 8, "- error reading No. 1  ,value of:1E40"},
      {"minus_zero.txt", 8, "- error reading No. 1  ,value of:-0"},
      {"below_range.txt", 9, "- error reading No. 2  ,value of:49.999"},
      {"nul_bytes.txt", 9, std::string("- error reading No. 2  ,value of:\0", 34)},
  };
  for (const Case& c : cases) {
    for (const LineEnds ends : kBothLineEnds) {
      SCOPED_TRACE(c.file + std::string(line_ends_name(ends)));
      fresh();
      ASSERT_TRUE(load(with_line_ends(fixture(c.file), ends)));
      EXPECT_EQ(trimmed(0, c.row), c.message);
      EXPECT_EQ(trimmed(0, c.row + 1), "") << "one line only";
      EXPECT_EQ(m->wire(), kCatOff);
    }
  }
}

/// A scan file that never ends: a head, then the same bytes over and over.
class EndlessFile : public FakeMachine {
 public:
  // The pattern must not be empty: file_read() takes a remainder by its length.
  EndlessFile(std::string head, std::string pattern)
      : head_(std::move(head)), pattern_(std::move(pattern)) {}
  int file_open_read(const std::string& name, int& handle) override {
    if (name != "ENDLESS") return FakeMachine::file_open_read(name, handle);
    handle = kHandle;
    return 0;
  }
  // Fills the whole request and never reports an end, so only the reader can stop. With the
  // nine-byte head "FM\r\n100\r\n", position 9 gives the first pattern byte, and a pattern of 12
  // bytes starts over at position 21.
  int file_read(int handle, std::size_t n, std::string& out) override {
    if (handle != kHandle) return FakeMachine::file_read(handle, n, out);
    out.clear();
    for (; out.size() < n; ++pos_)
      out += pos_ < head_.size() ? head_[pos_] : pattern_[(pos_ - head_.size()) % pattern_.size()];
    return 0;
  }
  void file_close(int handle) override {
    if (handle != kHandle) FakeMachine::file_close(handle);
  }
  std::size_t bytes_read() const { return pos_; }

 private:
  // Must differ from the handles FakeMachine gives out, since reading and closing tell the endless
  // file apart by this number alone.
  static constexpr int kHandle = 4711;
  std::string head_, pattern_;
  // Opening does not reset this: a second open continues the stream where the last read stopped,
  // and bytes_read() is a total over all opens.
  std::size_t pos_ = 0;
};

TEST_F(ScanFileTest, EndlessFileOfFrequenciesStopsAfterAThousand) {
  EndlessFile machine("FM\r\n100\r\n", "145.5\r\n144\r\n");
  start(machine);
  ASSERT_FALSE(load_named("ENDLESS"));
  EXPECT_EQ(plan.count, 1000.0f);
  EXPECT_EQ(plan.F[1], 144000.0f);
  // The thousand lines are 500 of each frequency, so after sorting the step from 144000 to 145500
  // falls between entries 500 and 501.
  EXPECT_EQ(plan.F[500], 144000.0f);
  EXPECT_EQ(plan.F[501], 145500.0f);
  EXPECT_EQ(plan.F[1000], 145500.0f);
  expect_rest_untouched();
  // The head and a thousand lines take 9 + 500 * 12 = 6009 bytes; the limit leaves ample room for
  // reading ahead in chunks.
  EXPECT_LT(machine.bytes_read(), 100000u) << "reading stops with the thousandth line";
}

TEST_F(ScanFileTest, CountingWhatAnEndlessFileLeftOutStops) {
  EndlessFile machine("FM\r\n100\r\n", "145.5\r\n144\r\n");
  start(machine);
  ASSERT_FALSE(load_named("ENDLESS"));
  const std::size_t loaded = machine.bytes_read();
  EXPECT_EQ(scan_file_frequencies_left_out("ENDLESS"), kMostLeftOutCounted);
  // The longest line, "145.5\r\n", has 7 bytes. The extra 1100 lines leave room for the thousand
  // that a load takes and for reading ahead.
  EXPECT_LT(machine.bytes_read() - loaded, 7u * (kMostLeftOutCounted + 1100));
  EXPECT_EQ(last_error, 0);
}

TEST_F(ScanFileTest, EndlessLineIsCutOffAndNeverHangs) {
  for (const std::string& pattern : {std::string("7"), std::string(1, '\0'), std::string(" ")}) {
    // Traced as a number (55, 0 or 32), because a NUL or a blank would not show in a failure
    // message.
    SCOPED_TRACE(static_cast<int>(pattern[0]));
    EndlessFile first("FM\r\n100\r\n", pattern);
    start(first);
    ASSERT_FALSE(load_named("ENDLESS"));
    EXPECT_EQ(plan.count, 0.0f);
    EXPECT_LT(first.bytes_read(), 100000u);

    // The same endless line in second place is a fault instead of the end of the list, and the
    // message shows 145, the text left from the line before.
    EndlessFile second("FM\r\n100\r\n145\r\n", pattern);
    start(second);
    ASSERT_TRUE(load_named("ENDLESS"));
    EXPECT_EQ(trimmed(0, 9), "- error reading No. 2  ,value of:145");
    EXPECT_EQ(second.wire(), kCatOff);
  }
}

}  // namespace
}  // namespace korvel
