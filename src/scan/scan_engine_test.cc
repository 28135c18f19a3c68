#include "scan/scan_engine.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "control/keys.h"
#include "log/scan_log_table.h"
#include "observe/observers.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/serial_channel.h"
#include "scan/line_return.h"
#include "scan/status_screen.h"
#include "testing/case_names.h"
#include "testing/fake_link.h"
#include "testing/fake_radio_test.h"
#include "testing/program_test.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

const std::string kKeysLine = std::string(40, ' ') + "KEYS: P to print,  S/W/F/Y save to file ";

/// Set-frequency commands of the frequencies used below.
const std::map<float, std::string> kTune = {
    {145010, std::string("\x14\x50\x10\x00\x01", 5)},
    {145030, std::string("\x14\x50\x30\x00\x01", 5)},
    {433500, std::string("\x43\x35\x00\x00\x01", 5)},
};

class ScanEngineTest : public FakeRadioTest {
 protected:
  ScanEngineTest() : FakeRadioTest(radio_settings()) {
    radio.on_tune = [this](FakeMachine& m, long n) {
      tune_times[n] = m.now();
      if (n < 20 || n + 1 >= stop_at_tune) snapshots[n] = screen();
      if (n == stop_at_tune) m.set_time_limit(m.now());
    };
  }

  /// An open squelch reads 67 (raw S-meter byte 100).
  static sim::Settings radio_settings() {
    sim::Settings s = cat_on();
    s.fixed_smeter_byte = 100;
    return s;
  }
  /// From a query's write until its reply is in, at most: query and reply at 4800
  /// baud, the radio's delay, and the mode and tune frames still on the line ahead.
  static constexpr double kReplyIn = 0.06;
  /// When the last byte of the n-th squelch reply arrived.
  double squelch_reply_in(int n) const {
    for (const sim::LogEntry& e : radio.model.log()) {
      if (e.text.rfind("reply squelch", 0) == 0 && --n == 0) {
        return e.t + static_cast<double>(e.bytes.size()) * radio.model.settings.byte_seconds;
      }
    }
    ADD_FAILURE() << "no such reply";
    return 0;
  }

  /// Draws the status screen and scans until the program ends or the scan
  /// reaches tune number `tune` (the screen is then as the step before left it).
  Stop scan(int tune = 1000000) {
    stop_at_tune = tune;
    return run_scan();
  }

  int stop_at_tune = 0;
  std::map<long, Screen> snapshots;  ///< the screen as each tune found it (first and last few)
  std::map<long, double> tune_times;
};

TEST_F(ScanEngineTest, PassesSendOneTuneAndQueryPerStepAndTheSmeterQueryAfterAHit) {
  set_plan({145010, 145030, 433500});
  open_on({145.030});
  bool pressed = false;
  fm.on_wait = [&](FakeMachine& m) {
    if (pass_count == 3 && !pressed) {
      m.press(FakeMachine::esc());
      pressed = true;
    }
  };
  ASSERT_EQ(scan(), Stop::program_end);

  const std::vector<std::string> w = serial_writes();
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w.front(), kModeFm);
  EXPECT_EQ(w.back(), kCatOff);
  // Between the mode and CAT off: tune, squelch query (and the S-meter query
  // after an open squelch), frequency after frequency, pass after pass.
  const float order[] = {145010, 145030, 433500};
  std::size_t k = 1;
  int steps = 0;
  while (k + 1 < w.size()) {
    const float f = order[steps % 3];
    ASSERT_EQ(w[k++], kTune.at(f)) << "step " << steps;
    ASSERT_EQ(w[k++], kSquelchQuery) << "step " << steps;
    if (f == 145030 && k + 1 < w.size()) {
      ASSERT_EQ(w[k++], kSmeterQuery) << "step " << steps;
    }
    ++steps;
  }
  EXPECT_GE(steps, 7);  // two whole passes and the start of the third
  EXPECT_EQ(pass_count, 3);
  EXPECT_EQ(scan_log_table.log_count, 1);
  EXPECT_EQ(scan_log_table.hits[1], 2);
  // ESC ended pass 3 at its first key window, before its report.
  EXPECT_EQ(screen().text_at(0, 25, 11, 8), "Pass: 2 ");
}

TEST_F(ScanEngineTest, ClosedAndHitLinesAndTheFirstLogRow) {
  set_plan({145010, 145030});
  open_on({145.030});  // reads 67
  ASSERT_EQ(scan(3), Stop::time_limit);

  // After the closed step 1.
  const Screen& closed = snapshots.at(2);
  const std::string closed_line = closed.text_at(0, 24, 1, 38);
  EXPECT_EQ(closed_line.substr(0, 10), "145.010   ");
  EXPECT_EQ(closed_line.substr(10, 8), "12:00:00");
  EXPECT_EQ(closed_line.substr(18), std::string(20, ' '));
  EXPECT_EQ(closed.text_at(0, 24, 39, 42), kKeysLine.substr(38));
  for (int c = 1; c <= 38; ++c) {
    EXPECT_EQ(closed.cell(0, 24, c).fg, 7) << c;
    EXPECT_EQ(closed.cell(0, 24, c).bg, 1) << c;
  }
  EXPECT_EQ(closed.text_at(0, 25, 11, 10), "Pass: 1   ");
  EXPECT_EQ(closed.cell(0, 25, 11).fg, 4);
  EXPECT_EQ(closed.cell(0, 25, 11).bg, 7);
  EXPECT_EQ(closed.text_at(0, 4, 1, 40), std::string(40, ' '));

  // After the hit of step 2.
  const Screen& hit = snapshots.at(3);
  const std::string hit_line = hit.text_at(0, 24, 1, 40);
  EXPECT_EQ(hit_line.substr(0, 10), "145.030   ");
  EXPECT_EQ(hit_line.substr(18), "  67" + std::string(18, ' '));
  for (int c = 1; c <= 40; ++c) {
    EXPECT_EQ(hit.cell(0, 24, c).fg, 15) << c;
    EXPECT_EQ(hit.cell(0, 24, c).bg, 1) << c;
  }
  EXPECT_EQ(hit.text_at(0, 24, 41, 4), "KEYS");
  const std::string heard = hit_line.substr(10, 5);
  EXPECT_EQ(hit.text_at(0, 4, 1, 40), " 145.030  1     67   67    " + heard + " " + heard + "  ");
  EXPECT_EQ(hit.cell(0, 4, 2).fg, 7);
  EXPECT_EQ(hit.cell(0, 4, 2).bg, 0);
  EXPECT_EQ(hit.text_at(0, 25, 11, 10), "Pass: 1   ");
  EXPECT_EQ(entry_page, 0);
}

TEST_F(ScanEngineTest, AHitDrawnOnAnotherPageTakesThatStepsPassField) {
  ScanLogTable& t = scan_log_table;
  for (int i = 1; i <= 38; ++i) {
    t.frequency[i] = 100000.0f + static_cast<float>(i);
    t.hits[i] = 1;
    t.first_heard[i] = t.last_heard[i] = "11:00";
  }
  t.log_count = 38;
  set_plan({145030, 145010});
  open_on({145.030});
  ASSERT_EQ(scan(3), Stop::time_limit);

  const Screen& hit = snapshots.at(2);  // entry 39 lives on page 1
  EXPECT_EQ(hit.text_at(1, 4, 2, 7), "145.030");
  EXPECT_EQ(hit.text_at(0, 24, 1, 10), "145.030   ");
  EXPECT_EQ(hit.text_at(1, 24, 1, 10), std::string(10, ' '));
  EXPECT_EQ(hit.text_at(1, 25, 11, 10), "Pass: 1   ");
  EXPECT_EQ(hit.text_at(0, 25, 11, 10), "Pass:     ");
  EXPECT_EQ(hit.shown_page(), 0);
  EXPECT_EQ(hit.active_page(), 1);

  const Screen& closed = snapshots.at(3);  // the closed step writes on the shown page again
  EXPECT_EQ(closed.text_at(0, 24, 1, 10), "145.010   ");
  EXPECT_EQ(closed.text_at(0, 25, 11, 10), "Pass: 1   ");
  EXPECT_EQ(closed.active_page(), 0);
}

TEST_F(ScanEngineTest, NoReplyShowsItsMessageFor300msAndLogsNothing) {
  set_plan({145010});
  radio.model.faults.no_reply = true;
  double first_seen = -1;
  fm.on_wait = [&](FakeMachine& m) {
    if (screen().text_at(0, 24, 1, 24) == "- squelch not responding") {
      if (first_seen < 0) first_seen = m.now();
      EXPECT_EQ(screen().text_at(0, 24, 1, 40), "- squelch not responding" + std::string(16, ' '));
      EXPECT_EQ(screen().cell(0, 24, 1).fg, 0);
      EXPECT_EQ(screen().cell(0, 24, 38).bg, 3);
      EXPECT_EQ(screen().cell(0, 24, 39).bg, 1);
    }
  };
  ASSERT_EQ(scan(2), Stop::time_limit);

  ASSERT_GE(first_seen, 0);
  EXPECT_GE(tune_times.at(2) - first_seen, 0.3 - 1e-6);
  const Screen& after = snapshots.at(2);
  EXPECT_EQ(after.text_at(0, 24, 1, 80), kKeysLine);
  EXPECT_EQ(after.cell(0, 24, 1).bg, 1);
  EXPECT_EQ(after.text_at(0, 25, 11, 8), "Pass: 1 ");
  EXPECT_EQ(scan_log_table.log_count, 0);
  EXPECT_EQ(radio.model.smeter_queries(), 0);
}

TEST_F(ScanEngineTest, SmeterTimeOutLogsTheHitWithZero) {
  set_plan({145030});
  open_on({145.030});
  radio.model.faults.no_smeter_reply = true;
  ASSERT_EQ(scan(3), Stop::time_limit);

  // First hit: the text area still ends at row 24, so the message's line end
  // scrolls rows 1 to 24 and the hit line is written on row 24.
  const Screen& first = snapshots.at(2);
  EXPECT_EQ(first.text_at(0, 23, 1, 24), "- S-Meter not responding");
  EXPECT_EQ(first.cell(0, 23, 1).fg, 7);
  EXPECT_EQ(first.cell(0, 23, 1).bg, 1);
  EXPECT_EQ(first.text_at(0, 24, 1, 10), "145.030   ");
  EXPECT_EQ(first.text_at(0, 24, 19, 19), std::string(19, ' '));
  EXPECT_EQ(first.cell(0, 24, 1).fg, 15);
  EXPECT_EQ(first.text_at(0, 1, 1, 3), std::string(3, static_cast<char>(205)));  // scrolled up
  ASSERT_EQ(scan_log_table.log_count, 1);
  EXPECT_EQ(scan_log_table.smeter_min[1], 0);
  EXPECT_EQ(scan_log_table.smeter_max[1], 0);

  // Second hit: the whole screen is the text area now, the hit line goes to
  // row 25 and the pass field is written over it.
  const Screen& second = snapshots.at(3);
  EXPECT_EQ(second.text_at(0, 24, 1, 24), "- S-Meter not responding");
  EXPECT_EQ(second.text_at(0, 25, 1, 18), "145.030   Pass: 2 ");
  EXPECT_EQ(second.cell(0, 25, 1).fg, 15);
  EXPECT_EQ(second.cell(0, 25, 1).bg, 1);
  EXPECT_EQ(second.cell(0, 25, 11).fg, 4);
  EXPECT_EQ(second.text_at(0, 25, 19, 19), std::string(19, ' '));
  EXPECT_EQ(second.cell(0, 25, 37).fg, 15);
  EXPECT_EQ(scan_log_table.hits[1], 2);
}

TEST_F(ScanEngineTest, EscHeldDuringAQueryEndsAtTheNextWindowBeforeTheDelay) {
  set_plan({145010, 145030});
  open_on({145.030});
  double query_time = -1;
  radio.on_squelch_query = [&](FakeMachine& m, long n) {
    if (n == 2) {
      query_time = m.now();
      m.press(FakeMachine::esc());
    }
  };
  ASSERT_EQ(scan(), Stop::program_end);

  const std::vector<std::string> w = serial_writes();
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(w[3], kTune.at(145030));
  EXPECT_EQ(w[4], kSquelchQuery);
  EXPECT_EQ(w[5], kCatOff);  // no dwell, no S-meter query
  EXPECT_LT(fm.writes().back().first - query_time, kReplyIn);
  EXPECT_NEAR(fm.writes().back().first, squelch_reply_in(2), 0.001);
  EXPECT_EQ(scan_log_table.log_count, 0);
}

struct DelayKeyCase {
  const char* name;
  KeyPress key;
  bool command;  ///< the key gives an output command
};

/// Names the case in failure messages (instead of a dump of its bytes).
void PrintTo(const DelayKeyCase& c, std::ostream* os) {
  *os << c.name;
}

class DelayKey : public ScanEngineTest, public ::testing::WithParamInterface<DelayKeyCase> {};

TEST_P(DelayKey, OnlyTrappedKeysGiveACommandOthersAreDiscarded) {
  const DelayKeyCase c = GetParam();
  set_plan({145010});
  bool empty_table_shown = false;
  std::string left_in_stream = "unset";
  radio.on_squelch_query = [&](FakeMachine& m, long n) {
    if (n == 1) m.press_at(m.now() + kReplyIn + 0.01, c.key);  // inside the first dwell
  };
  radio.on_tune = [&](FakeMachine& m, long n) {
    if (n == 2) {
      left_in_stream = inkey();
      m.set_time_limit(m.now());
    }
  };
  fm.on_wait = [&](FakeMachine&) {
    if (screen().text_at(0, 24, 1, 21) == "- Scan table is empty") empty_table_shown = true;
  };
  ASSERT_EQ(scan(), Stop::time_limit);
  EXPECT_EQ(empty_table_shown, c.command);
  EXPECT_EQ(left_in_stream, "");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DelayKey,
    ::testing::Values(DelayKeyCase{"lower_s", FakeMachine::letter('s'), true},
                      DelayKeyCase{"caps_lock_S", FakeMachine::letter('S'), false},
                      DelayKeyCase{"num_lock_s", KeyPress{'s', 31, kShiftNumLock}, false},
                      DelayKeyCase{"shift_S", KeyPress{'S', 31, kShiftLeft}, false},
                      DelayKeyCase{"other_letter", FakeMachine::letter('q'), false},
                      DelayKeyCase{"lower_p", FakeMachine::letter('p'), true}),
    NameField());

struct PageCase {
  const char* name;
  int adapter_pages;
  std::vector<KeyPress> keys;
  int shown;
};

/// Names the case in failure messages (instead of a dump of its bytes).
void PrintTo(const PageCase& c, std::ostream* os) {
  *os << c.name;
}

class PageKeys : public ScanEngineTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageKeys, TheNextLiveLineGoesToTheShownPage) {
  const PageCase c = GetParam();
  screen().set_adapter_pages(c.adapter_pages);
  set_plan({145010});
  radio.on_squelch_query = [&](FakeMachine& m, long n) {
    if (n != 1) return;
    double t = m.now() + kReplyIn;  // inside the first dwell
    for (const KeyPress& k : c.keys) m.press_at(t += 0.01, k);
  };
  ASSERT_EQ(scan(2), Stop::time_limit);

  const Screen& s = snapshots.at(2);
  EXPECT_EQ(shown_page, c.shown);
  EXPECT_EQ(s.shown_page(), c.shown);
  EXPECT_EQ(s.active_page(), c.shown);
  EXPECT_EQ(s.text_at(c.shown, 24, 1, 10), "145.010   ");
  EXPECT_EQ(s.text_at(c.shown, 25, 11, 8), "Pass: 1 ");
  if (c.shown != 0) {
    EXPECT_EQ(s.text_at(0, 24, 1, 80), kKeysLine);
    EXPECT_EQ(s.text_at(0, 25, 11, 10), "Pass:     ");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageKeys,
    ::testing::Values(PageCase{"pgdn", 8, {FakeMachine::page_down()}, 1},
                      PageCase{"pgdn_keypad_twice",
                               8,
                               {FakeMachine::page_down_keypad(), FakeMachine::page_down_keypad()},
                               2},
                      PageCase{"pgup_wraps", 8, {FakeMachine::page_up()}, 7},
                      PageCase{"pgup_wraps_four_pages", 4, {FakeMachine::page_up_keypad()}, 3},
                      PageCase{"pgdn_wraps_four_pages",
                               4,
                               {FakeMachine::page_down(), FakeMachine::page_down(),
                                FakeMachine::page_down(), FakeMachine::page_down()},
                               0}),
    NameField());

TEST_F(ScanEngineTest, ShortDelayIsRaisedTo100) {
  set_plan({145010}, 50);
  ASSERT_EQ(scan(3), Stop::time_limit);
  EXPECT_EQ(plan.delay, 100);
  // From the reply of a step's query to the next tune: the 100 ms dwell.
  const auto& w = fm.writes();
  ASSERT_GE(w.size(), 5u);
  EXPECT_NEAR(w[3].first - squelch_reply_in(1), 0.1, 0.002);
}

struct ModeCase {
  const char* mode;
  std::string bytes;
};

/// Names the case in failure messages (instead of a dump of its bytes).
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.mode;
}

class ModeCommand : public ScanEngineTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeCommand, IsSentOnceBeforeTheFirstTune) {
  const ModeCase c = GetParam();
  set_plan({145010}, 100, c.mode);
  ASSERT_EQ(scan(4), Stop::time_limit);
  const std::vector<std::string> w = serial_writes();
  ASSERT_GE(w.size(), 3u);
  EXPECT_EQ(w[0], c.bytes);
  EXPECT_EQ(w[1], kTune.at(145010));
  int modes = 0;
  for (const std::string& x : w) modes += (x.size() == 5 && x[4] == '\x07');
  EXPECT_EQ(modes, 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeCommand,
                         ::testing::Values(ModeCase{"FM", kModeFm}, ModeCase{"FMN", kModeFmn},
                                           ModeCase{"USB", kModeUsb}, ModeCase{"LSB", kModeLsb}),
                         [](const ::testing::TestParamInfo<ModeCase>& case_info) {
                           return std::string(case_info.param.mode);
                         });

TEST_F(ScanEngineTest, UnknownModeTextSendsNoModeCommand) {
  set_plan({145010}, 100, "AM");
  ASSERT_EQ(scan(2), Stop::time_limit);
  const std::vector<std::string> w = serial_writes();
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[0], kTune.at(145010));
}

TEST_F(ScanEngineTest, EmptyPlanWaitsForEscWithoutSpinning) {
  set_plan({});
  fm.press_at(5.0, FakeMachine::esc());
  std::string message;
  fm.on_wait = [&](FakeMachine& m) {
    if (m.now() > 1.0 && message.empty()) message = screen().text_at(0, 24, 1, 80);
  };
  ASSERT_EQ(scan(), Stop::program_end);
  EXPECT_EQ(message.substr(0, 24), "- no frequencies to scan");
  EXPECT_EQ(message.substr(38), kKeysLine.substr(38));
  EXPECT_EQ(cell(0, 24, 1).bg, 3);
  const std::vector<std::string> w = serial_writes();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], kModeFm);
  EXPECT_EQ(w[1], kCatOff);
  EXPECT_GE(fm.now(), 5.0);
}

TEST_F(ScanEngineTest, CountAboveTheTableStopsAtItsLastEntry) {
  plan.mode = "FM";
  plan.delay = 100;
  plan.count = 2500;
  for (int i = 1; i <= kTableLast; ++i) plan.F[i] = 144000.0f + static_cast<float>(i);
  ASSERT_EQ(scan(kTableLast + 1), Stop::time_limit);
  EXPECT_EQ(pass_count, 2);
  EXPECT_EQ(radio.model.frequency_hz(), 144'001'000);
  EXPECT_EQ(snapshots.at(kTableLast).text_at(0, 24, 1, 7), "146.000");  // entry 2000 shown
}

TEST_F(ScanEngineTest, SaveKeyDuringTheDelaySavesTheTable) {
  set_plan({145030});
  open_on({145.030});
  bool typed = false;
  radio.on_squelch_query = [&](FakeMachine& m, long n) {
    if (n == 2) m.press_at(m.now() + kReplyIn, FakeMachine::letter('w'));
  };
  fm.on_wait = [&](FakeMachine& m) {
    if (!typed &&
        screen().text_at(static_cast<int>(entry_page), 24, 1, 18) == "- enter filename: ") {
      m.type("hits.csv\r");
      typed = true;
    }
  };
  ASSERT_EQ(scan(4), Stop::time_limit);
  EXPECT_TRUE(typed);
  ASSERT_EQ(fm.files.count("hits.csv"), 1u);
  EXPECT_NE(fm.files["hits.csv"].find("145.03"), std::string::npos);
  EXPECT_EQ(key_command, 0);
}

TEST_F(ScanEngineTest, KeysPressedWhileHeldAreServedInKeyOrderAtTheNextWindow) {
  set_plan({145030});
  open_on({145.030});
  int prompts = 0;
  radio.on_squelch_query = [&](FakeMachine& m, long n) {
    if (n == 2) {  // the keys are held while the radio is queried
      m.press(FakeMachine::letter('f'));
      m.press(FakeMachine::letter('s'));
    }
  };
  bool prompt_shown = false;
  fm.on_wait = [&](FakeMachine& m) {
    const bool prompt =
        screen().text_at(static_cast<int>(entry_page), 24, 1, 18) == "- enter filename: ";
    if (prompt && !prompt_shown) {
      ++prompts;
      m.type("ctl.dat\r");
    }
    prompt_shown = prompt;
  };
  ASSERT_EQ(scan(5), Stop::time_limit);
  // S is served first, F last: one FT7361 control file, no text table.
  EXPECT_EQ(prompts, 1);
  ASSERT_EQ(fm.files.count("ctl.dat"), 1u);
  EXPECT_NE(fm.files["ctl.dat"].find('|'), std::string::npos);
  EXPECT_EQ(fm.files["ctl.dat"].find("Start Time"), std::string::npos);
}

// --- a network line that goes away, with the reconnect setting

/// The line goes away during the dwell of tune `tune`; dialling works from
/// `back_after` seconds after that on.
struct LostLine {
  long tune = 4;
  double back_after = 1e9;
  double lost_at = -1;  ///< when it went
};

class LineLost : public ScanEngineTest {
 protected:
  LineLost() { clear_observers(); }  // none left by an earlier test in this process
  void lose_line(LostLine& l) {
    radio.on_tune = [this, &l](FakeMachine& m, long n) {
      tune_times[n] = m.now();
      tunes.push_back(radio.model.frequency_hz());
      snapshots[n] = screen();
      if (n == l.tune) {
        l.lost_at = m.now() + 0.05;
        m.lose_line_at(l.lost_at);
        m.line_back_at = l.lost_at + l.back_after;
      }
      if (n == stop_at_tune) m.set_time_limit(m.now());
    };
  }
  std::vector<long long> tunes;
};

TEST_F(LineLost, TheScanWaitsWithItsMessageDialsWithBackoffAndTakesTheLostStepAgain) {
  set_plan({145010, 145030, 433500});
  fm.reconnect_seconds = 600;
  LostLine l{5, 7.5};
  lose_line(l);
  std::string shown;
  fm.on_wait = [&](FakeMachine& m) {
    if (l.lost_at > 0 && m.now() > l.lost_at + 0.5 && m.now() < l.lost_at + 2 && shown.empty()) {
      shown = screen().text_at(0, 24, 1, 80);
      EXPECT_EQ(screen().cell(0, 24, 1).bg, 3);
      EXPECT_EQ(screen().cell(0, 24, 38).bg, 3);
      EXPECT_EQ(screen().cell(0, 24, 39).bg, 1);
    }
  };
  ASSERT_EQ(scan(8), Stop::time_limit);

  EXPECT_EQ(shown, "- line lost, reconnecting" + std::string(13, ' ') + kKeysLine.substr(38));
  // Tries after 1, 2 and 4 s fail, the one after 8 more finds it back.
  ASSERT_EQ(fm.redial_times.size(), 4u);
  const double first = fm.redial_times[0];
  EXPECT_GT(first - l.lost_at, 1.0);
  EXPECT_LT(first - l.lost_at, 1.5);  // the rest of the dwell, then 1 s
  EXPECT_NEAR(fm.redial_times[1] - first, 2, 0.01);
  EXPECT_NEAR(fm.redial_times[2] - first, 2 + 4, 0.01);
  EXPECT_NEAR(fm.redial_times[3] - first, 2 + 4 + 8, 0.01);
  // The radio's frequency as each tune came: tune 5 (145.030 of pass 2) was the
  // step the line left; tune 6 takes it again, tune 7 is the plan's next.
  ASSERT_EQ(tunes.size(), 8u);
  EXPECT_EQ(tunes[5], 145'030'000);
  EXPECT_EQ(tunes[6], 145'030'000);
  EXPECT_EQ(tunes[7], 433'500'000);
  EXPECT_NEAR(tune_times.at(6), fm.redial_times[3], 0.01);
  EXPECT_FALSE(fm.line_given_up);
  EXPECT_EQ(snapshots.at(6).text_at(0, 24, 1, 80), kKeysLine);
  EXPECT_EQ(snapshots.at(6).text_at(0, 25, 11, 8), "Pass: 2 ");
}

struct LineEndCase {
  const char* name;
  double reconnect;
  std::size_t redials;
};

void PrintTo(const LineEndCase& c, std::ostream* os) {
  *os << c.name;
}

class LineNeverBack : public LineLost, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(LineNeverBack, GivingUpEndsAsAHangUpDoes) {
  const LineEndCase& c = GetParam();
  set_plan({145010, 145030, 433500});
  fm.reconnect_seconds = c.reconnect;
  LostLine l{4};
  lose_line(l);
  ASSERT_EQ(scan(), Stop::program_end);
  EXPECT_EQ(ending_error().code, kDeviceIoError);
  EXPECT_EQ(ending_error().routine, "frequency_command");  // its write found the line gone
  EXPECT_EQ(fm.redial_times.size(), c.redials);
  EXPECT_EQ(fm.line_given_up, c.redials > 0);
  // Nothing went out after the loss but the writes that failed.
  EXPECT_EQ(tunes.size(), 4u);
  if (c.redials > 0) {
    EXPECT_NEAR(fm.now() - fm.redial_times[0], c.reconnect - 1, 0.2);
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, LineNeverBack,
                         ::testing::Values(LineEndCase{"Off", 0, 0},
                                           // Tries after 1, 2, 4 and the 3 s left of the ten.
                                           LineEndCase{"TenSeconds", 10, 4}),
                         [](const ::testing::TestParamInfo<LineEndCase>& case_info) {
                           return case_info.param.name;
                         });

TEST_F(LineLost, KeysStayLiveWhileTheLineIsAway) {
  set_plan({145010, 145030});
  open_on({145.010});
  fm.reconnect_seconds = 600;
  LostLine l{3};
  lose_line(l);
  bool pressed = false, typed = false, quit = false;
  fm.on_wait = [&](FakeMachine& m) {
    if (l.lost_at < 0 || m.now() < l.lost_at + 3) return;
    if (!pressed) {
      m.press(FakeMachine::letter('w'));
      pressed = true;
    }
    if (!typed &&
        screen().text_at(static_cast<int>(entry_page), 24, 1, 18) == "- enter filename: ") {
      m.type("away.csv\r");
      typed = true;
    }
    if (!quit && fm.files.count("away.csv") != 0) {
      m.press_at(m.now() + 1, FakeMachine::esc());
      quit = true;
    }
  };
  ASSERT_EQ(scan(), Stop::program_end);
  EXPECT_EQ(fm.files.count("away.csv"), 1u);
  EXPECT_EQ(ending_error().code, 0);  // ESC, not the line
  EXPECT_LT(fm.now(), l.lost_at + 10);
  EXPECT_FALSE(fm.redial_times.empty());
}

TEST_F(LineLost, ASignalWhileTheLineIsAwayEndsTheProgramAsEver) {
  set_plan({145010, 145030});
  fm.reconnect_seconds = 600;
  LostLine l{3};
  lose_line(l);
  fm.on_wait = [&](FakeMachine& m) {
    if (m.redial_times.size() == 2) m.signal();
  };
  ASSERT_EQ(scan(), Stop::program_end);
  EXPECT_EQ(ending_error().code, 0);
  EXPECT_TRUE(fm.interrupted());
  EXPECT_EQ(fm.redial_times.size(), 2u);  // ended in the wait, before the next attempt
}

TEST(RedialDelay, OneSecondDoublingToThirty) {
  const double want[] = {1, 2, 4, 8, 16, 30, 30, 30};
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(redial_delay(n), want[n - 1]) << n;
  EXPECT_EQ(redial_delay(1000), 30);
}

}  // namespace
}  // namespace korvel
