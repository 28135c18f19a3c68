// The scan steered: lockouts (the lockout file and the `l` key) and the hold
// (the hold setting and the `n` key), on the fake machine and simulated radio.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "control/keys.h"
#include "journal/journal_json.h"
#include "journal/journal_record.h"
#include "log/scan_log_table.h"
#include "observe/observers.h"
#include "plan/channel_names.h"
#include "platform/fake/fake_journal.h"
#include "platform/fake/fake_lockout_file.h"
#include "platform/serial_channel.h"
#include "program/run_setup.h"
#include "scan/lockouts.h"
#include "scan/scan_engine.h"
#include "scan/status_screen.h"
#include "testing/fake_link.h"
#include "testing/fake_radio_test.h"
#include "testing/fake_run.h"
#include "testing/program_test.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;
using C = JournalColumn;

class SteeringTest : public FakeRadioTest {
 protected:
  SteeringTest() { clear_observers(); }
  ~SteeringTest() override { end_run(); }
};

// --- lockouts

struct SkipCase {
  const char* name;
  std::vector<float> plan;  ///< empty: the range below
  std::string file;
  std::vector<float> tuned;    ///< tuned in every pass
  std::vector<float> skipped;  ///< never tuned
};

const SkipCase kSkipCases[] = {
    {"file_scan_one_frequency", {145010, 145030, 433500}, "145.030\n", {145010, 433500}, {145030}},
    {"file_scan_a_range_entry",
     {145010, 145030, 145050, 433500},
     "# repeaters\n145.020-145.050\n",
     {145010, 433500},
     {145030, 145050}},
    {"range_scan",
     {},
     "145.025 - 145.050\r\n145.100\r\n",
     {145000, 145075},
     {145025, 145050, 145100}},
    {"no_entry_in_the_plan", {145010, 145030}, "433.5\n", {145010, 145030}, {}},
};

class LockoutSkip : public SteeringTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(LockoutSkip, TheWireCarriesNoLockedOutFrequency) {
  const SkipCase& c = GetParam();
  if (c.plan.empty()) {
    plan.range_start = 145000;
    plan.range_stop = 145100;
    plan.step = 25;
    std::vector<float> range;
    for (float f = 145000; f <= 145100; f += 25) range.push_back(f);
    set_plan(range);
  } else {
    set_plan(c.plan);
  }
  FakeLockoutFile lockouts(fm, c.file);
  with.lockout(lockouts);
  FakeJournal journal(fm);
  with.journal(journal);
  ASSERT_EQ(scan(10), Stop::time_limit);
  for (const float f : c.tuned) EXPECT_GE(tunes_of(f), 3) << f;
  for (const float f : c.skipped) EXPECT_EQ(tunes_of(f), 0) << f;
  EXPECT_GE(pass_count, 3);
  EXPECT_EQ(records_of(journal, "lockout").size(), c.skipped.size());
  for (const std::string& r : records_of(journal, "lockout"))
    EXPECT_NE(r.find(",file,"), std::string::npos) << r;
  // The count on row 25 of every page, in room the status screen leaves.
  const std::string count = "Locked: " + std::to_string(c.skipped.size());
  for (int p = 0; p <= static_cast<int>(max_page); ++p)
    EXPECT_EQ(row(p, 25).substr(28, 12), count + std::string(12 - count.size(), ' ')) << p;
  EXPECT_TRUE(lockouts.appended.empty());
}

INSTANTIATE_TEST_SUITE_P(Plans, LockoutSkip, ::testing::ValuesIn(kSkipCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SteeringTest, LKeyLocksOutTheLatestHitOnceFromTheNextStep) {
  set_plan({145010, 145030, 433500});
  open_on({145.030});
  FakeLockoutFile lockouts(fm, "50.110\n");
  with.lockout(lockouts);
  FakeJournal journal(fm);
  with.journal(journal);
  // Before any hit `l` does nothing; after it, the second press finds it locked out.
  at(0.05, [&] { fm.press(FakeMachine::letter('l')); });
  double pressed = 0;
  at(1.5, [&] {
    pressed = fm.now();
    fm.press(FakeMachine::letter('l'));
  });
  at(2.5, [&] { fm.press(FakeMachine::letter('l')); });
  ASSERT_EQ(scan(5), Stop::time_limit);
  ASSERT_EQ(lockouts.appended.size(), 1u);
  EXPECT_EQ(lockouts.appended[0], "145.030  # locked out 2026-12-24T12:00:00+01:00\n");
  // The step under way when the key was pressed ends; 145.030 is not tuned after it.
  EXPECT_EQ(tunes_of(145030, pressed + 0.5), 0);
  EXPECT_GE(tunes_of(145030), 2);
  EXPECT_GE(tunes_of(433500, pressed + 0.5), 3);
  // Heard, so it stays in the log.
  ASSERT_NE(row_of(145030), 0);
  EXPECT_EQ(row(0, 25).substr(28, 12), "Locked: 1   ");
  const auto records = records_of(journal, "lockout");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].find(",145.030,145030,"), std::string::npos) << records[0];
  EXPECT_NE(records[0].find(",key,"), std::string::npos) << records[0];
}

TEST_F(SteeringTest, WhatAnotherKorvelLocksOutCountsAndIsNotWrittenTwice) {
  set_plan({145010, 145030, 433500});
  open_on({145.030, 433.5});
  FakeLockoutFile lockouts(fm);
  with.lockout(lockouts);
  FakeJournal journal(fm);
  with.journal(journal);
  // The other korvel locks out 433.500 at 1 s; at 2 s it locks out 145.030 (after a
  // bad line, skipped) just as `l` is pressed here on the live 145.030 hit.
  at(1.0, [&] { lockouts.others = "433.500  # locked out T\n"; });
  double pressed = 0;
  at(2.0, [&] {
    pressed = fm.now();
    lockouts.others = "145.2.5\n145.030  # locked out T\n";
    fm.press(FakeMachine::letter('l'));
  });
  ASSERT_EQ(scan(5), Stop::time_limit);
  EXPECT_GE(tunes_of(433500), 1);
  EXPECT_EQ(tunes_of(433500, 1.5), 0);
  EXPECT_EQ(tunes_of(145030, pressed + 0.5), 0);
  EXPECT_GE(tunes_of(145010, 3.0), 3);
  EXPECT_TRUE(lockouts.appended.empty()) << lockouts.appended[0];
  EXPECT_EQ(row(0, 25).substr(28, 12), "Locked: 2   ");
  const auto records = records_of(journal, "lockout");
  ASSERT_EQ(records.size(), 2u);
  for (const std::string& r : records) EXPECT_NE(r.find(",file,"), std::string::npos) << r;
  // A look before every step: one stat(2) on the real file.
  EXPECT_GE(lockouts.looks, pass_count * 2);
}

TEST_F(SteeringTest, AFileThatRefusesTheLineIsShownAndTheFrequencyStaysLockedOut) {
  set_plan({145010, 145030, 433500});
  open_on({145.030});
  FakeLockoutFile lockouts(fm);
  with.lockout(lockouts);
  lockouts.append_fault = 61;
  at(1.5, [&] { fm.press(FakeMachine::letter('l')); });
  bool shown = false;
  const auto timed = fm.on_wait;
  fm.on_wait = [&](FakeMachine& m) {
    shown |= row(0, 24).substr(0, 38) == "- lockout file: Disk full             ";
    timed(m);
  };
  ASSERT_EQ(scan(5), Stop::time_limit);
  EXPECT_TRUE(shown);
  EXPECT_EQ(tunes_of(145030, 2.0), 0);
  EXPECT_EQ(row(0, 25).substr(28, 12), "Locked: 1   ");
}

TEST_F(SteeringTest, EscBeforeLInTheKeyOrderEndsTheRunWithNothingLockedOut) {
  set_plan({145010, 145030});
  open_on({145.030});
  FakeLockoutFile lockouts(fm);
  with.lockout(lockouts);
  // Both pressed while the keys are held (the radio is being asked): ESC is key 15, `l` 25.
  radio.on_squelch_query = [&](FakeMachine& m, long n) {
    if (n == 6) {
      m.press(FakeMachine::letter('l'));
      m.press(FakeMachine::esc());
    }
  };
  ASSERT_EQ(scan(10), Stop::program_end);
  EXPECT_TRUE(lockouts.appended.empty());
}

TEST_F(SteeringTest, WithoutTheSettingLIsAnOrdinaryKeyAndTheWireIsUnchanged) {
  set_plan({145010, 145030, 433500});
  open_on({145.030});
  at(1.5, [&] { fm.press(FakeMachine::letter('l')); });
  ASSERT_EQ(scan(4), Stop::time_limit);
  EXPECT_GE(tunes_of(145030, 2), 2);
  EXPECT_EQ(row(0, 25).substr(28, 12), std::string(12, ' '));
}

TEST_F(SteeringTest, EveryFrequencyLockedOutWaitsWithTheKeysLive) {
  set_plan({145010, 145030});
  FakeLockoutFile lockouts(fm, "145.000-145.100\n");
  with.lockout(lockouts);
  at(2, [&] { fm.press(FakeMachine::letter('s')); });
  at(20, [&] { fm.press(FakeMachine::esc()); });
  int waited = 0;
  const auto timed = fm.on_wait;
  fm.on_wait = [&](FakeMachine& m) {
    ++waited;
    timed(m);
  };
  ASSERT_EQ(scan(60), Stop::program_end);
  EXPECT_GE(fm.now(), 20.0);
  EXPECT_TRUE(tunes().empty());
  EXPECT_EQ(pass_count, 0);
  EXPECT_EQ(row(0, 24).substr(0, 38), kAllLockedOutMessage);
  // A dwell of 100 ms, a few waits each: no spinning.
  EXPECT_LT(waited, 20 * 10 * 4);
  EXPECT_EQ(serial_writes().back(), kCatOff);
}

TEST_F(SteeringTest, LAndNTypedIntoTheSavePromptAreLettersOfTheName) {
  with.hold(0.5);
  set_plan({145010, 145030, 433500});
  open_on({145.030});
  FakeLockoutFile lockouts(fm);
  with.lockout(lockouts);
  at(1.0, [&] { open_on({}); });
  at(2.0, [&] { fm.press(FakeMachine::letter('s')); });
  bool typed = false;
  const auto timed = fm.on_wait;
  fm.on_wait = [&](FakeMachine& m) {
    if (!typed &&
        screen().text_at(static_cast<int>(entry_page), 24, 1, 18) == "- enter filename: ") {
      m.type("evening.log\r");
      typed = true;
    }
    timed(m);
  };
  ASSERT_EQ(scan(6), Stop::time_limit);
  ASSERT_TRUE(typed);
  EXPECT_EQ(fm.files.count("evening.log"), 1u);
  EXPECT_EQ(fm.files.count("eveig.og"), 0u);
  // Neither key acted: nothing locked out, the next hold of 145.030 came.
  EXPECT_TRUE(lockouts.appended.empty());
  EXPECT_GE(tunes_of(145030, 3.0), 2);
  EXPECT_EQ(row(0, 25).substr(28, 12), "Locked: 0   ");
}

// --- hold

TEST_F(SteeringTest, AHoldStaysUntilTheSquelchIsClosedForTheDelayAndIsOneHit) {
  with.hold(1.0);
  set_plan({145010, 145030, 433500});
  FakeJournal journal(fm);
  with.journal(journal);
  // The carrier keys up at 1 s, drops at 3 s, is back for 3.5..4 s (less than the delay
  // between) and drops for good at 4 s.
  at(1.0, [&] { open_on({145.030}, 40); });
  at(2.0, [&] { open_on({145.030}, 90); });
  at(3.0, [&] { open_on({}); });
  at(3.5, [&] { open_on({145.030}, 60); });
  at(4.0, [&] { open_on({}); });
  double first_hold_tune = 0;
  ASSERT_EQ(scan(8), Stop::time_limit);
  for (const auto& [t, f] : tunes()) {
    if (f == 145030 && t >= 1.0) {
      first_hold_tune = t;
      break;
    }
  }
  ASSERT_GT(first_hold_tune, 0);
  // Nothing else is tuned from the hold's tune until the delay after the last drop.
  double next_tune = 0;
  for (const auto& [t, f] : tunes()) {
    if (t > first_hold_tune) {
      next_tune = t;
      break;
    }
  }
  EXPECT_GE(next_tune, 4.0 + 1.0);
  EXPECT_LT(next_tune, 4.0 + 1.0 + 0.5);
  const int r = row_of(145030);
  ASSERT_NE(r, 0);
  EXPECT_EQ(scan_log_table.hits[r], 1);
  EXPECT_EQ(scan_log_table.smeter_min[r], 40);
  EXPECT_EQ(scan_log_table.smeter_max[r], 90);
  const auto hits = records_of(journal, "hit");
  ASSERT_EQ(hits.size(), 1u);
  const auto hit = parse_journal_line(hits[0]);
  ASSERT_TRUE(hit);
  EXPECT_EQ(field(*hit, C::smeter), "40");  // the reading that opened the hold
  EXPECT_EQ(field(*hit, C::action), "hold");
  // The readings that changed the row (90 only: 60 lies within 40..90, in the
  // same minute), then the end with its time on air: from the first open
  // squelch (about 1 s) to the last (about 4 s).
  std::vector<std::string> readings;
  std::vector<JournalRecord> ends;
  for (const std::string& line : records_of(journal, "hold")) {
    const auto rec = parse_journal_line(line);
    ASSERT_TRUE(rec) << line;
    EXPECT_EQ(field(*rec, C::frequency_khz), "145030");
    if (field(*rec, C::action) == "reading") readings.push_back(field(*rec, C::smeter));
    if (field(*rec, C::action) == "end") ends.push_back(*rec);
  }
  EXPECT_EQ(readings, std::vector<std::string>{"90"});
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(field(ends[0], C::smeter), "60");  // the last reading, at the hold's end
  const int on_air_ms = std::stoi(field(ends[0], C::dwell_ms));
  EXPECT_GT(on_air_ms, 2400);
  EXPECT_LT(on_air_ms, 3100);
}

TEST_F(SteeringTest, AHoldOfAStuckCarrierEndsAtItsLimitAndTheScanMovesOn) {
  with.hold(1.0).hold_max(2.0);
  set_plan({145010, 145030, 433500});
  open_on({145.030});  // keyed for good
  ASSERT_EQ(scan(12), Stop::time_limit);
  // Each hold of 145.030 ends 2 s after it began, a dwell after its tune; the
  // other two frequencies are tuned between the holds.
  const auto all = tunes();
  int ended = 0;
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    if (all[i].second != 145030) continue;
    ++ended;
    const double gap = all[i + 1].first - all[i].first;
    EXPECT_GE(gap, 2.0) << "hold " << ended;
    EXPECT_LT(gap, 2.5) << "hold " << ended;
    EXPECT_NE(all[i + 1].second, 145030.0f);
  }
  EXPECT_GE(ended, 4);
  const int holds = tunes_of(145030);
  EXPECT_GE(tunes_of(433500), ended);
  // Each hold is one hit.
  const int r = row_of(145030);
  ASSERT_NE(r, 0);
  EXPECT_EQ(scan_log_table.hits[r], holds);
}

TEST_F(SteeringTest, AHoldsHitIsInTheJournalWhileTheHoldLasts) {
  // What a kill -9 in the middle of a hold leaves: the hit and what changed its row.
  with.hold(5);
  set_plan({145010, 145030});
  open_on({145.030}, 40);
  FakeJournal journal(fm);
  with.journal(journal);
  at(3.0, [&] { open_on({145.030}, 70); });
  std::vector<std::string> hits_at_5, holds_at_5;
  at(5.0, [&] {
    hits_at_5 = records_of(journal, "hit");
    holds_at_5 = records_of(journal, "hold");
  });
  ASSERT_EQ(scan(6), Stop::time_limit);
  ASSERT_EQ(hits_at_5.size(), 1u);
  EXPECT_NE(hits_at_5[0].find(",145030,40,1,hold,"), std::string::npos) << hits_at_5[0];
  ASSERT_EQ(holds_at_5.size(), 1u);
  EXPECT_NE(holds_at_5[0].find(",145030,70,1,reading,"), std::string::npos) << holds_at_5[0];
}

TEST_F(SteeringTest, TheLiveLineShowsTheHoldAndNEndsItAtOnce) {
  with.hold(5);
  set_plan({145010, 145030}, 1000);
  open_on({145.030}, 60);
  std::string live;
  // Sampled at the first wait from 6 s on: the end of the dwell after the line of 4 s.
  at(6.0, [&] { live = row(0, 24); });
  double pressed = 0;
  at(7.0, [&] {
    pressed = fm.now();
    fm.press(FakeMachine::letter('n'));
  });
  ASSERT_EQ(scan(12), Stop::time_limit);
  EXPECT_EQ(live.substr(0, 40), "145.030   HOLD  S 60     4 s held       ");
  EXPECT_EQ(live.substr(40), "KEYS: P to print,  S/W/F/Y save to file ");
  // The next frequency is tuned within a few ms of the press, not after the dwell.
  double next = 0;
  for (const auto& [t, f] : tunes())
    if (t > pressed && next == 0) next = t;
  ASSERT_GT(next, 0);
  EXPECT_LT(next - pressed, 0.1);
  EXPECT_EQ(tunes_of(145010, pressed), 1);
  // The next pass holds it again: a second hit.
  EXPECT_EQ(scan_log_table.hits[row_of(145030)], 2);
}

TEST_F(SteeringTest, LInAHoldLocksTheHeldFrequencyOutAndGoesOn) {
  with.hold(5);
  set_plan({145010, 145030});
  open_on({145.030});
  FakeLockoutFile lockouts(fm);
  with.lockout(lockouts);
  FakeJournal journal(fm);
  with.journal(journal);
  at(2.0, [&] { fm.press(FakeMachine::letter('l')); });
  ASSERT_EQ(scan(6), Stop::time_limit);
  ASSERT_EQ(lockouts.appended.size(), 1u);
  EXPECT_EQ(lockouts.appended[0].substr(0, 9), "145.030  ");
  EXPECT_EQ(tunes_of(145030, 2.1), 0);
  EXPECT_GE(tunes_of(145010, 2.1), 10);
  EXPECT_EQ(records_of(journal, "hit").size(), 1u);
  EXPECT_EQ(records_of(journal, "lockout").size(), 1u);
}

TEST_F(SteeringTest, ARadioThatStopsAnsweringEndsTheHoldAsAClosedReplyWould) {
  with.hold(30);
  set_plan({145010, 145030});
  open_on({145.030});
  // The first squelch query from 2 s on goes unanswered and times out: its
  // message shows, the scan goes on.
  radio.on_squelch_query = [&](FakeMachine& m, long) {
    if (m.now() >= 2.0 && m.now() < 2.5) radio.model.faults.no_reply = true;
  };
  at(2.5, [&] { radio.model.faults.no_reply = false; });
  bool message_shown = false;
  const auto timed = fm.on_wait;
  fm.on_wait = [&](FakeMachine& m) {
    message_shown |= row(0, 24).substr(0, 38) == "- squelch not responding              ";
    timed(m);
  };
  ASSERT_EQ(scan(6), Stop::time_limit);
  EXPECT_TRUE(message_shown);
  EXPECT_GE(tunes_of(145010, 2.0), 1);
  double next = 0;
  for (const auto& [t, f] : tunes())
    if (t > 2.0 && next == 0) next = t;
  // The query's half second, the dwell and the message's 300 ms.
  EXPECT_NEAR(next, 2.0 + 0.5 + 0.1 + 0.3, 0.1);
  EXPECT_EQ(scan_log_table.hits[row_of(145030)], 2);  // the hold ended, the next pass held again
}

TEST_F(SteeringTest, EscInAHoldStillJournalsItsHit) {
  with.hold(30);
  set_plan({145010, 145030});
  open_on({145.030});
  FakeJournal journal(fm);
  with.journal(journal);
  at(3.0, [&] { fm.press(FakeMachine::esc()); });
  ASSERT_EQ(scan(10), Stop::program_end);
  EXPECT_EQ(records_of(journal, "hit").size(), 1u);
}

TEST_F(SteeringTest, TwoHoldsKeepTheirTrueReadingsOnTheRow) {
  // The meter reads the air at its own query: a carrier gone since the squelch
  // answered reads 0 there, as on the radio.
  radio.model.settings.live_meter = true;
  with.hold(2.0);
  set_plan({145010, 145030}, 500);
  // Two holds on one channel, at 0 s and at 10 s: 97 for 3 s, then 72 until
  // the carrier drops at 5 s, within a dwell.
  auto keyed = [](double strength, double on_s) {
    sim::Signal s;
    s.frequency_hz = 145'030'000;
    s.strength_percent = strength;
    s.keyed_on_s = on_s;
    s.keyed_off_s = 10 - on_s;
    return s;
  };
  radio.model.band.signals = {keyed(97, 3), keyed(72, 5)};
  ASSERT_EQ(scan(17), Stop::time_limit);
  const int r = row_of(145030);
  ASSERT_NE(r, 0);
  EXPECT_EQ(scan_log_table.hits[r], 2);
  EXPECT_EQ(scan_log_table.smeter_min[r], 72);
  EXPECT_EQ(scan_log_table.smeter_max[r], 97);
}

// --- names

TEST_F(SteeringTest, EachHitAndHoldRecordCarriesItsFrequencysNameAndOthersNone) {
  ChannelNames names;
  ASSERT_EQ(names.parse("145.030 Repeater, \"GB3\"\n145-146 Two metres\n"), "");
  // Each carrier is held for a second, then the scan moves on to the next.
  with.hold(1.0).hold_max(1.0).names(names);
  set_plan({145010, 145030, 433500});
  open_on({145.010, 145.030, 433.500}, 40);
  FakeJournal journal(fm);
  FakeJournal broker(fm);  // what MQTT publishes: the same records as JSON
  broker.station_text = "shack";
  with.journal(journal).published(broker);
  ASSERT_EQ(scan(5), Stop::time_limit);
  std::map<std::string, std::set<std::string>> names_of;  // frequency_khz -> names written
  int records = 0;
  for (const std::string kind : {"hit", "hold"}) {
    for (const std::string& line : records_of(journal, kind)) {
      const auto r = parse_journal_line(line);
      ASSERT_TRUE(r.has_value()) << line;
      names_of[kind + " " + field(*r, C::frequency_khz)].insert(field(*r, C::name));
      EXPECT_EQ(field(*r, C::priority), "") << line;
      ++records;
    }
  }
  const std::map<std::string, std::set<std::string>> want = {{"hit 145010", {"Two metres"}},
                                                             {"hold 145010", {"Two metres"}},
                                                             {"hit 145030", {"Repeater, \"GB3\""}},
                                                             {"hold 145030", {"Repeater, \"GB3\""}},
                                                             {"hit 433500", {""}},
                                                             {"hold 433500", {""}}};
  EXPECT_EQ(names_of, want);
  EXPECT_GE(records, 6);  // a hit and a hold's end each
  // The broker's records carry the same names; an unnamed record has no name key.
  std::map<std::string, std::set<std::string>> published;
  for (const std::string& line : broker.lines()) {
    const auto r = parse_journal_json(line);
    ASSERT_TRUE(r.has_value()) << line;
    const std::string& kind = field(*r, C::record);
    if (kind != "hit" && kind != "hold") continue;
    published[kind + " " + field(*r, C::frequency_khz)].insert(field(*r, C::name));
    EXPECT_EQ(line.find("\"name\":") != std::string::npos, !field(*r, C::name).empty()) << line;
  }
  EXPECT_EQ(published, want);
}

struct HoldNameCase {
  const char* name;
  const char* file;
  const char* live;  ///< row 24's first 40 columns during the hold
};

const HoldNameCase kHoldNameCases[] = {
    {"whole", "145.030 Twr", "145.030   HOLD  S 60     4 s held Twr   "},
    // The line stays 38 characters, like the closed line that follows it.
    {"cut_at_the_line_end", "145.030 Tower of London", "145.030   HOLD  S 60     4 s held Towe  "},
    {"not_on_a_pc", "145.030 T\u014Dw", "145.030   HOLD  S 60     4 s held T?w   "},
    {"another_frequency", "145.010 Elsewhere", "145.030   HOLD  S 60     4 s held       "},
};

class HoldLineName : public SteeringTest, public ::testing::WithParamInterface<HoldNameCase> {};

TEST_P(HoldLineName, TheHoldLineEndsInTheNameAsFarAsItFits) {
  ChannelNames names;
  ASSERT_EQ(names.parse(GetParam().file), "");
  with.hold(5).names(names);
  set_plan({145010, 145030}, 1000);
  open_on({145.030}, 60);
  std::string live;
  at(6.0, [&] { live = row(0, 24); });
  ASSERT_EQ(scan(7), Stop::time_limit);
  EXPECT_EQ(live.substr(0, 40), GetParam().live);
  EXPECT_EQ(live.substr(40), "KEYS: P to print,  S/W/F/Y save to file ");
}

INSTANTIATE_TEST_SUITE_P(Names, HoldLineName, ::testing::ValuesIn(kHoldNameCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace korvel
