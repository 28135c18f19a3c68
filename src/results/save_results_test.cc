#include "results/save_results.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "control/keys.h"
#include "control/state.h"
#include "log/freq_text.h"
#include "plan/scan_file.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "testing/case_names.h"
#include "testing/program_test.h"
#include "testing/results_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

const std::string kKeys =
    std::string(40, ' ') + "KEYS: P to print,  S/W/F/Y save to file" + std::string(1, ' ');

class SaveResultsTest : public ProgramTest {
 protected:
  SaveResultsTest() {
    // As a hit leaves the console: the text area is the whole screen.
    view_reset();
    max_page = 7;
    start_time = "09:14:07";
    pass_count = 1234;
    // As the scan engine leaves the keys when it hands over a command: all held.
    define_trapped_keys();
    close_key_window();
  }

  /// Types the name at time t and runs the save.
  void save(const std::string& action, const std::string& name, std::string mode = "USB",
            double t = 0) {
    fm.type_at(t, name + "\r");
    std::string a = action;
    ScanLogTable& s = scan_log_table;
    save_results(s.frequency, s.smeter_min, s.smeter_max, s.first_heard, s.last_heard, s.hits,
                 s.log_count, a, mode);
  }

  /// Row 24 of the page the save showed, as 80 characters.
  std::string status_row() const { return row(static_cast<int>(entry_page), 24); }

  void expect_keys_line_back() {
    const int p = static_cast<int>(entry_page);
    EXPECT_EQ(status_row(), kKeys);
    EXPECT_EQ(cell(p, 24, 1).fg, 7);
    EXPECT_EQ(cell(p, 24, 1).bg, 1);
    EXPECT_EQ(cell(p, 24, 79).fg, 7);
    EXPECT_EQ(cell(p, 24, 79).bg, 1);
  }
};

struct FormatCase {
  const char* action;
  const char* expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.action;
}

class SaveFormatTest : public SaveResultsTest, public ::testing::WithParamInterface<FormatCase> {};

// Typed at 75 s after noon, so the text table's end time is 12:01:15.
TEST_P(SaveFormatTest, FourEntryTableMatchesTheExpectedFile) {
  fill_four_entries();
  key_command = 1;
  save(GetParam().action, "result.txt", "USB", 75);

  ASSERT_EQ(fm.files.count("result.txt"), 1u);
  EXPECT_EQ(fm.files["result.txt"], expected_file(GetParam().expected));
  EXPECT_EQ(fm.open_file_count(), 0) << "channel 2 is closed";
  EXPECT_EQ(key_command, 0);
  EXPECT_EQ(last_error, 0);
  expect_keys_line_back();
  EXPECT_EQ(screen().row(), 24);
  EXPECT_EQ(screen().col(), 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveFormatTest,
                         ::testing::Values(FormatCase{"S", "four_entries_s.txt"},
                                           FormatCase{"W", "four_entries_w.txt"},
                                           FormatCase{"F", "four_entries_f.txt"},
                                           FormatCase{"Y", "four_entries_y.txt"}),
                         [](const auto& case_info) { return std::string(case_info.param.action); });

// The own control file is a scan file: loaded back it scans the logged
// frequencies, as far as their file form holds them, in the mode of the scan,
// with a 100 ms dwell.
TEST_F(SaveResultsTest, OwnControlFileLoadsBackAsTheLoggedScan) {
  fill_four_entries();
  save("Y", "ROUND.TXT", "FMN");

  std::string mode;
  FrequencyTable F{};
  float count = 0, delay = 0;
  ASSERT_FALSE(ends([&] { load_scan_file(mode, "ROUND.TXT", F, count, delay); }));
  EXPECT_EQ(mode, "FMN");
  EXPECT_EQ(delay, 100);
  ASSERT_EQ(count, 4);
  // 145012.5 kHz is written as 145.012 MHz: the fraction of a kHz is cut.
  const float expected[] = {50055, 145010, 145012, 1296100};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_FLOAT_EQ(F[i], expected[i - 1]) << i;
    EXPECT_EQ(freq_file_text(F[i]), freq_file_text(scan_log_table.frequency[i])) << i;
  }
}

TEST_F(SaveResultsTest, OneEntryTextTableHasFiveLines) {
  fill_scan_log({{145010, 3, 20, 45, "12:01", "12:34"}});
  pass_count = 7;
  save("S", "one.txt");
  const std::string& bytes = fm.files["one.txt"];
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  const auto lines = crlf_lines(bytes);
  ASSERT_EQ(lines.size(), 5u) << bytes;
  EXPECT_EQ(lines[0], "Start Time: 09:14:07");
  EXPECT_EQ(lines[1], "End Time:   12:00:00");
  EXPECT_EQ(lines[2], "No Passes:  7 ");
  EXPECT_EQ(lines[3], "Freq.      Hits  .S-Meter.   Time Range ");
  EXPECT_EQ(lines[4], "145.010    3      20   45    12:01 12:34");
}

// 1000 MHz keeps four digits before the point in the file form; the
// comma-delimited record holds the plain number of megahertz.
TEST_F(SaveResultsTest, OneThousandMegahertzInEveryFormat) {
  const FormatCase cases[] = {
      {"S", "1000.000   1      30   40    08:00 08:05\r\n"},
      {"W", "1000,1,30,40,\"08:00\",\"08:05\"\r\n"},
      {"F", "KORVEL|1000.000|0|0|FM|S0|OFF|0|0\r\n"},
      {"Y", "FM\r\n100\r\n1000.000\r\n"},
  };
  fill_scan_log({{1000000, 1, 30, 40, "08:00", "08:05"}});
  double t = 0;
  for (const FormatCase& c : cases) {
    const std::string name = std::string("ghz.") + c.action;
    save(c.action, name, "FM", t);
    t = fm.now();
    const std::string& bytes = fm.files[name];
    ASSERT_GE(bytes.size(), std::string(c.expected).size()) << c.action;
    EXPECT_EQ(bytes.substr(bytes.size() - std::string(c.expected).size()), c.expected) << c.action;
    if (std::string(c.action) != "S") {
      EXPECT_EQ(bytes, c.expected) << c.action;
    }
  }
}

/// Looks at row 24 of page 0 whenever the program writes to the disk.
struct DiskWatchingMachine : FakeMachine {
  std::vector<std::string> writes;
  std::vector<std::string> rows_at_writes;
  int file_write(int handle, std::string_view bytes) override {
    writes.emplace_back(bytes);
    rows_at_writes.push_back(screen().row_text(0, 24));
    return FakeMachine::file_write(handle, bytes);
  }
};

// The "- saving to" line stands on row 24 while the entries go to disk, and
// not before the header has been written.
TEST_F(SaveResultsTest, SavingLineStandsWhileTheEntriesAreWritten) {
  DiskWatchingMachine dm;
  power_on(dm);
  view_reset();
  fill_scan_log({{145010, 3, 20, 45, "12:01", "12:34"}, {145020, 1, 9, 9, "12:02", "12:02"}});
  dm.type_at(0, "abc.txt\r");
  std::string action = "S", mode = "FM";
  ScanLogTable& t = scan_log_table;
  save_results(t.frequency, t.smeter_min, t.smeter_max, t.first_heard, t.last_heard, t.hits,
               t.log_count, action, mode);

  ASSERT_EQ(crlf_lines(dm.files["abc.txt"]).size(), 6u);
  ASSERT_EQ(dm.writes.size(), dm.rows_at_writes.size());
  const std::string saving = "- saving to abc.txt" + std::string(80 - 19, ' ');
  bool in_entries = false;
  for (std::size_t i = 0; i < dm.writes.size(); ++i) {
    if (dm.writes[i].starts_with("145.0")) in_entries = true;
    if (in_entries)
      EXPECT_EQ(dm.rows_at_writes[i], saving) << dm.writes[i];
    else
      EXPECT_TRUE(dm.rows_at_writes[i].starts_with("- enter filename: abc.txt")) << dm.writes[i];
  }
  EXPECT_TRUE(in_entries);
  EXPECT_EQ(cell(0, 24, 1).bg, 1) << "the KEYS line is back";
}

TEST_F(SaveResultsTest, TwentyCharacterNameIsAccepted) {
  fill_scan_log({{145010, 3, 20, 45, "12:01", "12:34"}});
  const std::string name = "dir/abcdefghijk.txtx";
  ASSERT_EQ(name.size(), 20u);
  save("Y", name);
  EXPECT_EQ(fm.files.count(name), 1u);
  EXPECT_EQ(fm.files[name], "USB\r\n100\r\n145.010\r\n");
}

TEST_F(SaveResultsTest, TwentyOneCharacterNameIsRefusedWithTheMessage) {
  fill_scan_log({{145010, 3, 20, 45, "12:01", "12:34"}});
  key_command = 5;
  Row24Watch watch;
  watch.attach(fm, 0);
  const std::string name = "abcdefghijklmnopq.txt";
  ASSERT_EQ(name.size(), 21u);
  save("Y", name);

  EXPECT_TRUE(fm.files.empty());
  const std::string message =
      std::string("* maximum path\\filename is 20 chars.") + std::string(44, ' ');
  ASSERT_EQ(message.size(), 80u);
  const double shown = watch.first_time(message);
  ASSERT_GE(shown, 0) << "the message was never on row 24";
  EXPECT_GE(fm.now() - shown, 2.0 - 0.01);
  EXPECT_LT(fm.now() - shown, 2.1);
  expect_keys_line_back();
  EXPECT_EQ(key_command, 5) << "the scan engine clears it, not the name check";
}

TEST_F(SaveResultsTest, ANameBeyondAsciiIsSavedAsTypedAndCountedInCharacters) {
  fill_scan_log({{145010, 3, 20, 45, "12:01", "12:34"}});
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "\xC3\xA9";  // é: 20 characters, 40 bytes
  struct Case {
    std::string typed;
    bool saved;
  } cases[] = {
      {"\xC3\xA9\xE2\x82\xAC.txt", true},  // é€.txt: 6 characters, 8 bytes
      {twenty, true},
      {twenty + "\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    fm.files.clear();
    save("Y", c.typed);
    EXPECT_EQ(fm.files.count(c.typed), c.saved ? 1u : 0u) << c.typed.size() << " bytes";
    EXPECT_EQ(fm.files.size(), c.saved ? 1u : 0u) << "saved under another name";
  }
}

TEST_F(SaveResultsTest, TheEchoAndTheSavingLineShowANameAsThePcCan) {
  DiskWatchingMachine dm;
  power_on(dm);
  view_reset();
  fill_scan_log({{145010, 3, 20, 45, "12:01", "12:34"}});
  dm.type_at(0, "\xC3\xA9\xE2\x82\xAC.txt\r");  // é€.txt: é is the PC's 0x82, € it lacks
  std::string action = "S", mode = "FM";
  ScanLogTable& t = scan_log_table;
  save_results(t.frequency, t.smeter_min, t.smeter_max, t.first_heard, t.last_heard, t.hits,
               t.log_count, action, mode);
  ASSERT_FALSE(dm.rows_at_writes.empty());
  EXPECT_TRUE(dm.rows_at_writes.front().starts_with("- enter filename: \x82?.txt "))
      << dm.rows_at_writes.front();
  EXPECT_EQ(dm.rows_at_writes.back(), "- saving to \x82?.txt" + std::string(80 - 18, ' '));
}

TEST_F(SaveResultsTest, EmptyNameSavesNothingAndShowsNoMessage) {
  fill_scan_log({{145010, 3, 20, 45, "12:01", "12:34"}});
  key_command = 1;
  Row24Watch watch;
  watch.attach(fm, 0);
  save("S", "");
  EXPECT_TRUE(fm.files.empty());
  for (const auto& s : watch.seen)
    EXPECT_TRUE(s.text.starts_with("- enter filename: ") || s.text == std::string(80, ' ') ||
                s.text == kKeys)
        << s.text;
  EXPECT_LT(fm.now(), 0.5) << "no message pause";
  expect_keys_line_back();
  EXPECT_EQ(key_command, 1);
}

// The dialog moves the display to the page of the row drawn last.
TEST_F(SaveResultsTest, NameIsAskedBlackOnCyanOnTheEntryPage) {
  fill_scan_log({{145010, 3, 20, 45, "12:01", "12:34"}});
  entry_page = 2;
  shown_page = 0;
  std::string typed_row;
  Cell prompt_cell, typed_cell;
  int shown_while_typing = -1;
  fm.type_at(0, "ab");
  fm.on_wait = [&](FakeMachine& m) {
    if (m.now() < 1.0) {  // the last look before Enter
      typed_row = screen().row_text(2, 24);
      prompt_cell = screen().cell(2, 24, 1);
      typed_cell = screen().cell(2, 24, 19);
      shown_while_typing = screen().shown_page();
    }
  };
  save("Y", "", "USB", 1.0);

  EXPECT_EQ(typed_row, "- enter filename: ab" + std::string(80 - 20, ' '));
  EXPECT_EQ(prompt_cell.fg, 0);
  EXPECT_EQ(prompt_cell.bg, 3);
  EXPECT_EQ(typed_cell.fg, 0);
  EXPECT_EQ(typed_cell.bg, 3);
  EXPECT_EQ(shown_while_typing, 2);
  EXPECT_EQ(fm.files.count("ab"), 1u);
  EXPECT_EQ(screen().active_page(), 2);
  EXPECT_EQ(screen().shown_page(), 2);
  EXPECT_EQ(shown_page, 0) << "the page keys' page is not changed";
  EXPECT_TRUE(trimmed(0, 24).empty()) << "nothing is written on page 0";
  expect_keys_line_back();
}

struct OpenFault {
  const char* name;
  int code;
  const char* message;
};

// A failed opening shows its code and four blanks, one fewer than a failed write.
TEST_F(SaveResultsTest, FailedOpeningShowsTheCodeAndFourBlanks) {
  const OpenFault cases[] = {
      {"nodir/out.txt", 76, "- Disk Access Error 76     "},
      {"ro/out.txt", 70, "- Disk Access Error 70     "},
      {"nodir/twenty_chr.txt", 76, "- Disk Access Error 76     "},  // the longest name
  };
  fill_scan_log({{145010, 3, 20, 45, "12:01", "12:34"}});
  for (const OpenFault& c : cases) {
    fm.fail_open(c.name, c.code);
    key_command = 1;
    Row24Watch watch;
    watch.attach(fm, 0);
    save("S", c.name, "USB", fm.now());
    fm.on_wait = nullptr;

    EXPECT_EQ(fm.files.count(c.name), 0u);
    // The message covers 27 columns; nothing of the typed name stays behind it.
    const std::string expected = c.message + std::string(40 - 27, ' ');
    const double shown = watch.first_time(expected);
    ASSERT_GE(shown, 0) << c.code;
    EXPECT_EQ(watch.seen.back().text.substr(0, 27), c.message);
    EXPECT_GE(fm.now() - shown, 1.0 - 0.01);
    EXPECT_LT(fm.now() - shown, 1.1);
    EXPECT_EQ(key_command, 0);
    EXPECT_EQ(last_error, 0);
    expect_keys_line_back();
  }
}

struct DiskFullCase {
  const char* name;
  const char* marker;  ///< the room ends this many bytes after the marker
  std::size_t offset;
};

void PrintTo(const DiskFullCase& c, std::ostream* os) {
  *os << c.name;
}

class DiskFullTest : public SaveResultsTest, public ::testing::WithParamInterface<DiskFullCase> {};

// The disk fills in the first line (found at once), in the rest of the header
// (found before the entries) or inside an entry. The message shows 61 and five
// blanks, and what was written stays in the file.
TEST_P(DiskFullTest, KeepsWhatWasWrittenAndShowsTheCodeAndFiveBlanks) {
  const std::string full = expected_file("four_entries_s.txt");
  const std::size_t room = full.find(GetParam().marker) + GetParam().offset;
  ASSERT_LT(room, full.size());
  fill_four_entries();
  fm.disk_full_after(room);
  key_command = 1;
  Row24Watch watch;
  watch.attach(fm, 0);
  // "- saving to " and the longest name reach past the message's 28 columns.
  const std::string name = "twenty_chars_ful.txt";
  ASSERT_EQ(name.size(), 20u);
  save("S", name, "USB", 75);

  EXPECT_EQ(fm.files[name], full.substr(0, room));
  const std::string message = "- Disk Access Error 61      ";
  ASSERT_EQ(message.size(), 28u);
  const double shown = watch.first_time(message + std::string(40 - 28, ' '));
  ASSERT_GE(shown, 0);
  EXPECT_GE(fm.now() - shown, 1.0 - 0.01);
  EXPECT_EQ(fm.open_file_count(), 0);
  EXPECT_EQ(key_command, 0);
  EXPECT_EQ(last_error, 0);
  expect_keys_line_back();
}

INSTANTIATE_TEST_SUITE_P(Places, DiskFullTest,
                         ::testing::Values(DiskFullCase{"StartLine", "Start", 5},
                                           DiskFullCase{"EndTimeLine", "End Time", 3},
                                           DiskFullCase{"Heading", "Freq.", 10},
                                           DiskFullCase{"ThirdEntry", "145.012", 12}),
                         NameField());

TEST_F(SaveResultsTest, OutputLettersCanBeTypedIntoTheName) {
  fill_scan_log({{145010, 3, 20, 45, "12:01", "12:34"}});
  save("Y", "swpfy.txt");
  EXPECT_EQ(fm.files.count("swpfy.txt"), 1u);
  EXPECT_EQ(key_command, 0) << "no output key handler ran";
  for (int k : {kKeyS, kKeyW, kKeyP, kKeyF, kKeyY})
    EXPECT_EQ(key_state(k), KeyState::disabled) << k;
}

// ESC and PgUp stay held: typed during the name they neither edit it nor act,
// and are remembered for the next key window.
TEST_F(SaveResultsTest, HeldKeysPressedDuringTheNameWaitForTheKeyWindow) {
  fill_scan_log({{145010, 3, 20, 45, "12:01", "12:34"}});
  fm.type_at(0, "ab");
  fm.press_at(0.05, FakeMachine::esc());
  fm.press_at(0.06, FakeMachine::page_up());
  fm.press_at(0.07, FakeMachine::page_down_keypad());
  bool ended = ends([&] { save("Y", "cd.txt", "USB", 0.1); });
  EXPECT_FALSE(ended);
  EXPECT_EQ(fm.files.count("abcd.txt"), 1u);
  EXPECT_EQ(shown_page, 0);
  for (int k : {kKeyEsc, kKeyPgDnPad, kKeyPgDn, kKeyPgUpPad, kKeyPgUp})
    EXPECT_EQ(key_state(k), KeyState::held) << k;

  // The remembered PgUp acts once its key is enabled again.
  key_enable(kKeyPgUp);
  boundary();
  EXPECT_EQ(shown_page, 7);
}

}  // namespace
}  // namespace korvel
