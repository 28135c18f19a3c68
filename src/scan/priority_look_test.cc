// The priority channels in the scan (the priority and priority_every
// settings), on the fake machine and the simulated radio: the looks on the
// wire, a channel heard and held, a hold left for it, the keys in a look.
#include "scan/priority_look.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "control/keys.h"
#include "journal/journal_json.h"
#include "journal/journal_record.h"
#include "log/freq_text.h"
#include "log/scan_log_table.h"
#include "observe/observers.h"
#include "plan/channel_names.h"
#include "platform/fake/fake_journal.h"
#include "platform/fake/fake_lockout_file.h"
#include "platform/serial_channel.h"
#include "program/run_setup.h"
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

/// The hits the observers hear, with their mark.
struct HitsHeard : ScanObserver {
  void hit(const Hit& h) override { hits.push_back(h); }
  void hold(const HoldChange& c) override {
    if (c.ended) ends.push_back(c);
  }
  std::vector<Hit> hits;
  std::vector<HoldChange> ends;
};

class PriorityTest : public FakeRadioTest {
 protected:
  PriorityTest() { clear_observers(); }
  ~PriorityTest() override { end_run(); }

  Stop scan(double seconds) {
    RunSetup setup = with.setup();
    setup.outputs.push_back(&heard);
    return FakeRadioTest::scan(seconds, setup);
  }
  std::vector<double> times_of(float khz) const {
    std::vector<double> out;
    for (const auto& [t, f] : tunes())
      if (f == khz) out.push_back(t);
    return out;
  }

  HitsHeard heard;
};

const std::vector<float> kPlan = {145010, 145030, 433500};

// --- the wire

struct PeriodCase {
  const char* name;
  std::vector<float> channels;
  double every;
  bool heard_in_plan = false;  ///< 145.030 open: its steps ask the S-meter too
};

const PeriodCase kPeriods[] = {
    {"one_channel_every_2_s", {146520}, 2},
    {"one_channel_every_half_second", {146520}, 0.5},
    {"five_channels_every_3_s", {146520, 50110, 1296200, 145500, 433000}, 3},
    {"a_hit_in_the_plan_every_step", {146520, 433000}, 1, true},
};

class PriorityWire : public PriorityTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(PriorityWire, EveryChannelIsTunedOncePerPeriodAndNothingElseChanges) {
  const PeriodCase& c = GetParam();
  set_plan(kPlan);
  if (c.heard_in_plan) open_on({145.030});
  with.priority(c.channels, c.every);
  int live_rows_of_channels = 0;
  radio.on_tune = [&](FakeMachine&, long) {
    const std::string live = row(0, 24).substr(0, 7);
    for (float f : c.channels) live_rows_of_channels += live == freq_screen_text(f) ? 1 : 0;
  };
  ASSERT_EQ(scan(20), Stop::time_limit);
  const auto all = tunes();
  // Each look tunes the channels in the file's order, one after the other, its
  // tunes a query apart, and begins a period after the last one began.
  std::vector<double> look_starts;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].second != c.channels[0]) continue;
    look_starts.push_back(all[i].first);
    for (std::size_t k = 1; k < c.channels.size(); ++k) {
      ASSERT_LT(i + k, all.size());
      EXPECT_EQ(all[i + k].second, c.channels[k]) << "look at " << all[i].first;
      EXPECT_LT(all[i + k].first - all[i + k - 1].first, 0.1);
    }
  }
  const int periods = static_cast<int>(20 / c.every);
  ASSERT_GE(static_cast<int>(look_starts.size()), periods - 1);
  EXPECT_LE(static_cast<int>(look_starts.size()), periods);
  for (std::size_t k = 0; k < look_starts.size(); ++k) {
    // The k-th look is due k periods after the start, and taken at the next
    // gap between two steps: within a step of it.
    const double due = static_cast<double>(k + 1) * c.every;
    EXPECT_GE(look_starts[k], due - 1e-9) << k;
    EXPECT_LT(look_starts[k], due + 0.2) << k;
  }
  for (const float f : c.channels) EXPECT_EQ(times_of(f).size(), look_starts.size()) << f;

  // Without the look's frames (a tune and a squelch query each) the wire is the
  // plan's scan, write for write, as a run without the setting sends it.
  std::vector<std::string> rest;
  const auto& writes = fm.writes();
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const std::string& w = writes[i].second;
    bool channel = false;
    for (const float f : c.channels) channel |= is_tune(w) && tuned_khz(w) == f;
    if (channel) {
      ASSERT_LT(i + 1, writes.size());
      EXPECT_EQ(writes[i + 1].second, kSquelchQuery);
      ++i;
      continue;
    }
    rest.push_back(w);
  }
  std::vector<std::string> pass = {tune_frame(0x14, 0x50, 0x10, 0x00), kSquelchQuery,
                                   tune_frame(0x14, 0x50, 0x30, 0x00), kSquelchQuery};
  if (c.heard_in_plan) pass.push_back(kSmeterQuery);
  pass.insert(pass.end(), {tune_frame(0x43, 0x35, 0x00, 0x00), kSquelchQuery});
  ASSERT_GT(rest.size(), 100u);
  EXPECT_EQ(rest[0], kModeFm);
  for (std::size_t i = 1; i < rest.size(); ++i)
    ASSERT_EQ(rest[i], pass[(i - 1) % pass.size()]) << i;
  // A quiet channel leaves the screen alone: row 24 only ever shows the plan's steps.
  EXPECT_EQ(live_rows_of_channels, 0);
}

INSTANTIATE_TEST_SUITE_P(Periods, PriorityWire, ::testing::ValuesIn(kPeriods),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// --- heard

TEST_F(PriorityTest, AnOpenChannelIsAHitOfItsOwnMarkedPriorityAtEveryLook) {
  set_plan(kPlan);
  // 146.520 is no frequency of the plan; 145.030 is and is heard too.
  open_on({146.520, 145.030}, 60);
  with.priority({146520}, 2);
  FakeJournal journal(fm);
  // What a broker is sent: the same records as JSON, as the live page reads them.
  FakeJournal published(fm);
  published.json = true;
  published.station_text = "shack";
  with.journal(journal).published(published);
  // A channel's hit is named as any hit.
  ChannelNames names;
  ASSERT_EQ(names.parse("146.520 Calling\n"), "");
  with.names(names);
  std::string live;
  bool sampled = false;
  radio.on_tune = [&](FakeMachine& m, long) {
    // The tune after the look's hit: row 24 still shows the channel's hit line.
    if (!sampled && !times_of(146520).empty() && m.now() > times_of(146520)[0]) {
      live = row(0, 24);
      sampled = true;
    }
  };
  ASSERT_EQ(scan(9), Stop::time_limit);
  const int looks = static_cast<int>(times_of(146520).size());
  EXPECT_EQ(looks, 4);
  // Its row in the log, in frequency order, a hit per look.
  const int r = row_of(146520);
  ASSERT_NE(r, 0);
  EXPECT_EQ(scan_log_table.hits[r], looks);
  EXPECT_EQ(scan_log_table.smeter_max[r], 60);
  EXPECT_EQ(r, row_of(145030) + 1);
  int priority_hits = 0;
  for (const Hit& h : heard.hits) {
    EXPECT_EQ(h.priority, h.frequency == 146520) << h.frequency;
    EXPECT_EQ(h.name, h.frequency == 146520 ? "Calling" : "") << h.frequency;
    priority_hits += h.priority ? 1 : 0;
  }
  EXPECT_EQ(priority_hits, looks);
  // The journal's hit records carry the mark: 1 for the channel's, empty for the plan's.
  int marked = 0;
  int records = 0;
  for (const std::string& line : journal.lines()) {
    if (line.rfind("hit,", 0) != 0) continue;
    const auto rec = parse_journal_line(line);
    ASSERT_TRUE(rec) << line;
    ++records;
    const bool channel = field(*rec, JournalColumn::frequency_khz) == "146520";
    EXPECT_EQ(field(*rec, JournalColumn::priority), channel ? "1" : "") << line;
    marked += channel ? 1 : 0;
  }
  EXPECT_EQ(marked, looks);
  EXPECT_EQ(records, static_cast<int>(heard.hits.size()));
  int published_marks = 0;
  for (const std::string& line : published.records) {
    const auto rec = parse_journal_json(line.substr(0, line.size() - 1), nullptr);
    ASSERT_TRUE(rec) << line;
    if (field(*rec, JournalColumn::record) != "hit") continue;
    const bool channel = field(*rec, JournalColumn::frequency_khz) == "146520";
    EXPECT_EQ(field(*rec, JournalColumn::priority), channel ? "1" : "") << line;
    published_marks += channel ? 1 : 0;
  }
  EXPECT_EQ(published_marks, looks);
  ASSERT_TRUE(sampled);
  EXPECT_EQ(live.substr(0, 20), "146.520   12:00:02  ");
}

TEST_F(PriorityTest, LAfterAChannelsHitLocksItOutOfTheLooks) {
  set_plan(kPlan);
  open_on({146.520});
  FakeLockoutFile lockouts(fm);
  with.lockout(lockouts).priority({146520, 145500}, 1);
  // Pressed after the first look heard 146.520, its latest hit.
  at(1.5, [&] { fm.press(FakeMachine::letter('l')); });
  ASSERT_EQ(scan(6), Stop::time_limit);
  ASSERT_EQ(lockouts.appended.size(), 1u);
  EXPECT_EQ(lockouts.appended[0].substr(0, 9), "146.520  ");
  for (const double t : times_of(146520)) EXPECT_LT(t, 1.6);
  // The other channel is still looked at, every second.
  EXPECT_GE(times_of(145500).size(), 4u);
}

// --- holds

TEST_F(PriorityTest, AChannelHeardInAHoldEndsItAndIsHeld) {
  with.hold(1.0).priority({146520}, 2);
  set_plan(kPlan);
  open_on({145.030});  // keyed for good: held until the priority channel comes
  at(4.5, [&] { open_on({145.030, 146.520}); });
  at(7.0, [&] { open_on({145.030}); });
  ASSERT_EQ(scan(12), Stop::time_limit);
  // Quiet looks in the hold tune the channel, then the held frequency again.
  const auto all = tunes();
  int quiet_looks = 0;
  for (std::size_t i = 0; i + 1 < all.size() && all[i].first < 4.5; ++i) {
    if (all[i].second != 146520) continue;
    ++quiet_looks;
    EXPECT_EQ(all[i + 1].second, 145030) << all[i].first;
  }
  EXPECT_EQ(quiet_looks, 2);
  // The look at 6 s hears it: the hold of 145.030 ends there and 146.520 is
  // held, with no tune at all, until it has been closed for the delay after 7 s.
  ASSERT_GE(heard.ends.size(), 2u);
  EXPECT_EQ(heard.ends[0].frequency, 145030);
  EXPECT_EQ(heard.ends[1].frequency, 146520);
  const auto looks = times_of(146520);
  ASSERT_GE(looks.size(), 4u);
  EXPECT_NEAR(looks[2], 6.0, 0.2);
  double after = 0;
  for (const auto& [t, f] : all) {
    if (t > looks[2]) {
      after = t;
      break;
    }
  }
  EXPECT_GE(after, 8.0);
  EXPECT_LT(after, 8.5);
  // The next look comes a period after that hold, not at once to catch up.
  ASSERT_GE(looks.size(), 4u);
  EXPECT_GT(looks[3] - after, 1.8);
  EXPECT_LT(looks[3] - after, 2.3);
  // The plan's hold, then the priority channel's (then the scan's next holds).
  ASSERT_GE(heard.hits.size(), 2u);
  EXPECT_FALSE(heard.hits[0].priority);
  EXPECT_TRUE(heard.hits[1].priority);
  EXPECT_TRUE(heard.hits[1].holds);
  EXPECT_EQ(scan_log_table.hits[row_of(146520)], 1);
}

TEST_F(PriorityTest, AQuietLookLeavesTheHoldOneHit) {
  with.hold(5).priority({146520, 145500}, 0.5);
  set_plan({145010, 145030});
  open_on({145.030});
  ASSERT_EQ(scan(6), Stop::time_limit);
  EXPECT_GE(times_of(146520).size(), 8u);
  // One hit, held to the end of the run: 145.010 is never tuned again.
  ASSERT_EQ(heard.hits.size(), 1u);
  EXPECT_EQ(times_of(145010).size(), 1u);
  EXPECT_EQ(row(0, 24).substr(0, 17), "145.030   HOLD  S");
}

// --- keys

TEST_F(PriorityTest, EscInALookEndsTheRunAtTheNextChannel) {
  set_plan(kPlan);
  with.priority({146520, 50110, 1296200, 145500, 433000}, 2);
  // Pressed while the first channel's squelch is asked, the keys held.
  bool pressed = false;
  radio.on_squelch_query = [&](FakeMachine& m, long) {
    if (!pressed && !times_of(146520).empty()) {
      m.press(FakeMachine::esc());
      pressed = true;
    }
  };
  ASSERT_EQ(scan(10), Stop::program_end);
  EXPECT_EQ(times_of(146520).size(), 1u);
  EXPECT_TRUE(times_of(50110).empty());
  EXPECT_EQ(serial_writes().back(), kCatOff);
}

TEST_F(PriorityTest, ARadioSilentInALookKeepsTheKeysWithinAQueryEach) {
  set_plan(kPlan);
  with.priority({146520, 50110, 1296200}, 2);
  // From the first look on the radio answers nothing: each query waits its half second.
  radio.on_tune = [&](FakeMachine& m, long) {
    if (!times_of(146520).empty()) radio.model.faults.no_reply = true;
    (void)m;
  };
  double pressed_at = 0;
  radio.on_squelch_query = [&](FakeMachine& m, long) {
    if (pressed_at == 0 && times_of(50110).size() == 1) {
      pressed_at = m.now();
      m.press(FakeMachine::esc());
    }
  };
  ASSERT_EQ(scan(10), Stop::program_end);
  ASSERT_GT(pressed_at, 0);
  EXPECT_LT(fm.now() - pressed_at, 0.6);
  EXPECT_TRUE(times_of(1296200).empty());
}

}  // namespace
}  // namespace korvel
