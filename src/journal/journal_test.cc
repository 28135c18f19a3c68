#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "control/state.h"
#include "journal/journal_record.h"
#include "journal/record_writer.h"
#include "log/scan_log_table.h"
#include "observe/observers.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/fake/fake_journal.h"
#include "platform/fake/fake_machine.h"
#include "platform/pc.h"
#include "program/main_sequence.h"
#include "testing/esc_in_pass.h"
#include "testing/fake_link.h"
#include "testing/fake_run.h"

namespace korvel {
namespace {

using testing::esc_in_pass;

using C = JournalColumn;

/// The whole program on the fake machine with the simulated radio, a scan file
/// and (unless told otherwise) a journal.
class JournalRun : public ::testing::Test {
 protected:
  JournalRun() { fm.files["test.dat"] = "FM\r\n100\r\n433.5\r\n145.0\r\n145.5\r\n"; }

  /// Runs until `until` says stop (it presses ESC, signals...) or the time limit.
  int run(std::function<void(FakeMachine&)> until, double limit = 3600) {
    fm.on_wait = std::move(until);
    fm.set_time_limit(limit);
    testing::FakeRun with;
    with.journal(journal);
    try {
      return run_program(fm, "test.dat/1", with.setup());
    } catch (const FakeMachine::TimeLimit&) {
      return -1;
    }
  }

  /// The journal's records after its header, parsed.
  std::vector<JournalRecord> records() const {
    std::vector<JournalRecord> out;
    const std::vector<std::string> lines = journal.lines();
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return out;
    EXPECT_EQ(lines[0], kJournalHeader);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      auto r = parse_journal_line(lines[i]);
      EXPECT_TRUE(r.has_value()) << lines[i];
      if (r) out.push_back(*r);
    }
    return out;
  }

  std::vector<JournalRecord> of_kind(const std::string& kind) const {
    std::vector<JournalRecord> out;
    for (const JournalRecord& r : records()) {
      if (field(r, C::record) == kind) out.push_back(r);
    }
    return out;
  }

  FakeMachine fm;
  sim::SimulatedRadio radio{fm, {145.500, 433.500}};  // the S-meter reads 80
  FakeJournal journal{fm};
};

TEST_F(JournalRun, RunHitAndEndRecordsEachInOneWrite) {
  fm.serial_lines[0] = "rigctld:shack";
  ASSERT_EQ(run(esc_in_pass(4)), 0);
  const std::vector<JournalRecord> all = records();
  ASSERT_GE(all.size(), 2u);
  // One append per record, the header first in its own.
  EXPECT_EQ(journal.records.size(), all.size() + 1);

  const JournalRecord& run = all.front();
  EXPECT_EQ(field(run, C::record), "run");
  EXPECT_EQ(field(run, C::time), "2026-12-24T" + start_time + "+01:00");
  EXPECT_EQ(field(run, C::version), KORVEL_VERSION);
  EXPECT_EQ(field(run, C::port), "COM1=rigctld:shack");
  EXPECT_EQ(field(run, C::scan_file), "test.dat");
  EXPECT_EQ(field(run, C::start_mhz), "");
  EXPECT_EQ(field(run, C::count), "3");
  EXPECT_EQ(field(run, C::mode), "FM");
  EXPECT_EQ(field(run, C::dwell_ms), "100");

  // Passes 1 to 3 heard both open frequencies; ESC came in pass 4 before its hits or after some.
  std::vector<JournalRecord> hits = of_kind("hit");
  ASSERT_GE(hits.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const JournalRecord& h = hits[i];
    EXPECT_EQ(field(h, C::frequency_mhz), i % 2 == 0 ? "145.500" : "433.500") << i;
    EXPECT_EQ(field(h, C::frequency_khz), i % 2 == 0 ? "145500" : "433500") << i;
    EXPECT_EQ(field(h, C::smeter), "80");
    EXPECT_EQ(field(h, C::pass), std::to_string(i / 2 + 1));
    EXPECT_EQ(field(h, C::time).substr(0, 11), "2026-12-24T");
  }
  EXPECT_EQ(scan_log_table.hits[1] + scan_log_table.hits[2], static_cast<int>(hits.size()));

  const JournalRecord& end = all.back();
  EXPECT_EQ(field(end, C::record), "end");
  EXPECT_EQ(field(end, C::ended), "esc");
  EXPECT_EQ(field(end, C::pass), "4");
  EXPECT_EQ(field(end, C::lost), "0");
  EXPECT_EQ(field(end, C::time), journal.local_date_time());
  // The end is pushed to the disk before the program is gone.
  EXPECT_EQ(journal.sync_times.back(), journal.append_times.back());
}

struct EndingCase {
  const char* name;
  std::function<void(FakeMachine&)> cause;  ///< called at every wait of pass 2
  int status;
  const char* ended;
  int code;
  const char* message_part;
};

/// Names the case in failure messages (instead of a dump of its bytes).
void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.name;
}

class JournalEnding : public JournalRun, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(JournalEnding, TheEndRecordSaysHowTheRunEnded) {
  const EndingCase& c = GetParam();
  ASSERT_EQ(run([&c, done = false](FakeMachine& m) mutable {
              if (pass_count == 2 && !done) {
                c.cause(m);
                done = true;
              }
            }),
            c.status);
  const JournalRecord end = records().back();
  EXPECT_EQ(field(end, C::record), "end");
  EXPECT_EQ(field(end, C::ended), c.ended);
  EXPECT_EQ(field(end, C::code), c.code != 0 ? std::to_string(c.code) : "");
  EXPECT_NE(field(end, C::message).find(c.message_part), std::string::npos)
      << field(end, C::message);
  EXPECT_EQ(field(end, C::pass), "2");
}

INSTANTIATE_TEST_SUITE_P(
    Endings, JournalEnding,
    ::testing::Values(EndingCase{"Esc", [](FakeMachine& m) { m.press(FakeMachine::esc()); }, 0,
                                 "esc", 0, ""},
                      EndingCase{"Signal", [](FakeMachine& m) { m.signal(); }, 0, "signal", 0, ""},
                      EndingCase{"SerialWriteFault",
                                 [](FakeMachine& m) {
                                   for (int n = 1; n <= 8; ++n) m.fail_serial_write(n, 57);
                                 },
                                 kEndedOnError, "error", 57, "Device I/O error"}),
    [](const ::testing::TestParamInfo<EndingCase>& case_info) { return case_info.param.name; });

TEST_F(JournalRun, PushedToTheDiskWithinASecondButNotAtEveryStep) {
  ASSERT_EQ(run({}, 120), -1);
  ASSERT_GT(journal.append_times.size(), 100u);  // two hits in every pass of about 0.35 s
  ASSERT_GE(journal.sync_times.size(), 2u);
  // Never two pushes within a second: the steps go on without waiting for the disk.
  // (The last push is the end record's, made at once.)
  for (std::size_t i = 1; i + 1 < journal.sync_times.size(); ++i) {
    EXPECT_GE(journal.sync_times[i] - journal.sync_times[i - 1], 1.0) << i;
  }
  // Every record reached the disk at most one second and a step after it was written.
  const double step = 0.2;
  for (const double t : journal.append_times) {
    if (t > fm.now() - 1.0 - step) break;
    const auto s = std::lower_bound(journal.sync_times.begin(), journal.sync_times.end(), t);
    ASSERT_NE(s, journal.sync_times.end()) << t;
    EXPECT_LE(*s - t, 1.0 + step) << t;
  }
}

TEST_F(JournalRun, WhatWasWrittenIsPushedBeforeTheScanWaitsInADialog) {
  double dialog = -1;
  bool pressed = false;
  auto quit = esc_in_pass(6);
  ASSERT_EQ(run([&](FakeMachine& m) {
              if (pass_count == 3 && !pressed) {
                m.press(FakeMachine::letter('s'));
                pressed = true;
              }
              if (dialog < 0 && screen().text_at(entry_page, 24, 1, 18) == "- enter filename: ") {
                dialog = m.now();
                m.type_at(m.now() + 20, "s.txt\r");  // the operator takes 20 s
              }
              quit(m);
            }),
            0);
  ASSERT_GT(dialog, 0);
  double last_before = -1;
  for (const double t : journal.append_times) {
    if (t <= dialog) last_before = t;
  }
  ASSERT_GT(last_before, 0);
  EXPECT_TRUE(std::any_of(journal.sync_times.begin(), journal.sync_times.end(),
                          [&](double s) { return s >= last_before && s <= dialog; }));
  ASSERT_EQ(fm.files.count("s.txt"), 1u);
  // The save record: the key, the pass, and the end time the file was given.
  const std::vector<JournalRecord> saves = of_kind("save");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(field(saves[0], C::action), "S");
  EXPECT_EQ(field(saves[0], C::pass), "3");
  const std::string& text = fm.files["s.txt"];
  EXPECT_EQ(text.substr(text.find("End Time:   ") + 12, 8), field(saves[0], C::time).substr(11, 8));
}

TEST_F(JournalRun, FailedWritesAreCountedShownOnceAMinuteAndTheScanGoesOn) {
  // The disk is full from the 3rd append for three minutes of virtual time.
  journal.append_fault = [this](int n) { return n >= 3 && fm.now() < 180 ? 61 : 0; };
  const std::string message = "- Journal Write Error 61";
  std::vector<double> shown;  // when the message appeared on row 24
  double shown_since = -1;
  std::vector<double> durations;
  bool quit = false;
  std::string first_text;
  const auto watch = [&](FakeMachine& m) {
    const bool on = screen().text_at(0, 24, 1, 38).substr(0, message.size()) == message;
    if (on && shown_since < 0) {
      shown_since = m.now();
      shown.push_back(m.now());
      if (first_text.empty()) first_text = screen().text_at(0, 24, 1, 38);
    }
    if (!on && shown_since >= 0) {
      durations.push_back(m.now() - shown_since);
      shown_since = -1;
    }
    if (m.now() > 200 && !quit) {
      m.press(FakeMachine::esc());
      quit = true;
    }
  };
  ASSERT_EQ(run(watch), 0);

  // At 0, 60, 120 and 180 s (the faults after the third showing), never more often.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_LT(shown.back(), 181.0);
  EXPECT_EQ(first_text, "- Journal Write Error 61              ");
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i] - shown[i - 1], 60.0);
  for (const double d : durations) EXPECT_NEAR(d, 2.0, 0.2);
  // Later records were tried again and got through once the disk had room:
  // every hit of the log is either in the journal or counted as lost.
  const std::vector<JournalRecord> hits = of_kind("hit");
  ASSERT_FALSE(hits.empty());
  EXPECT_GT(std::stoi(field(hits.front(), C::pass)), 300);
  const JournalRecord end = records().back();
  EXPECT_EQ(field(end, C::ended), "esc");
  EXPECT_GT(journal.failed_appends, 400);  // about 3 minutes of two hits every 0.35 s
  EXPECT_EQ(field(end, C::lost), std::to_string(journal.failed_appends));
  EXPECT_EQ(static_cast<long>(hits.size()) + journal.failed_appends,
            scan_log_table.hits[1] + scan_log_table.hits[2]);
  // The scan went on through it all.
  EXPECT_GT(pass_count, 350);
}

TEST_F(JournalRun, AFailedPushIsShownAndTheRecordsStayWritten) {
  journal.sync_fault = [](int n) { return n == 1 ? 57 : 0; };
  bool seen = false;
  auto quit = esc_in_pass(8);
  ASSERT_EQ(run([&](FakeMachine& m) {
              seen |= screen().text_at(0, 24, 1, 24) == "- Journal Write Error 57";
              quit(m);
            }),
            0);
  EXPECT_TRUE(seen);
  EXPECT_EQ(field(records().back(), C::lost), "0");
}

TEST_F(JournalRun, HitsTheScreenLogCannotHoldAreStillJournalled) {
  // 310 open frequencies: the screen log stops at 304 rows.
  std::string file = "FM\r\n100\r\n";
  std::vector<double> open;
  for (int i = 0; i < 310; ++i) {
    const double mhz = 144.0 + i * 0.01;
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", mhz);
    file += std::string(text) + "\r\n";
    open.push_back(mhz);
  }
  fm.files["test.dat"] = file;
  sim::SimulatedRadio wide(fm, sim::steady_signals(open));
  ASSERT_EQ(run(esc_in_pass(2)), 0);
  EXPECT_EQ(scan_log_table.log_count, 304);
  std::vector<JournalRecord> hits = of_kind("hit");
  ASSERT_GE(hits.size(), 310u);
  EXPECT_EQ(field(hits[309], C::frequency_mhz), "147.090");
  EXPECT_EQ(field(hits[309], C::pass), "1");
}

TEST_F(JournalRun, NothingOnTheScreenOrTheWireChanges) {
  ASSERT_EQ(run(esc_in_pass(3)), 0);
  const std::string wire = fm.wire();
  const Screen seen = screen();

  FakeMachine plain;
  sim::SimulatedRadio radio2(plain, {145.500, 433.500});
  plain.files["test.dat"] = fm.files["test.dat"];
  plain.on_wait = esc_in_pass(3);
  ASSERT_EQ(run_program(plain, "test.dat/1"), 0);
  EXPECT_EQ(plain.wire(), wire);
  for (int p = 0; p < 8; ++p) {
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen().row_text(p, r), seen.row_text(p, r));
  }
}

TEST_F(JournalRun, TheJournalFollowsOnlyTheRunItWasMadeFor) {
  ASSERT_EQ(run(esc_in_pass(2)), 0);
  const std::size_t written = journal.records.size();
  // Whatever tells the scan's events after the run (another run's routines in
  // this process), the journal of the run that ended hears none of it.
  notify_run_start({plan, "FM", 100, 1, "12:00:00", "", 1});
  notify_hit({145500, 3, "12:00:01", 1});
  EXPECT_EQ(journal.records.size(), written);
}

TEST_F(JournalRun, ALineLostAndBackIsRecordedAndPushedAtOnce) {
  fm.reconnect_seconds = 600;
  double lost_at = -1;
  radio.on_tune = [&](FakeMachine& m, long n) {
    if (n == 5) {
      lost_at = m.now() + 0.05;
      m.lose_line_at(lost_at);
      m.line_back_at = lost_at + 5;
    }
  };
  ASSERT_EQ(run(esc_in_pass(4)), 0);
  const std::vector<JournalRecord> lines = of_kind("line");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(field(lines[0], C::action), "lost");
  EXPECT_EQ(field(lines[1], C::action), "back");
  EXPECT_EQ(field(lines[0], C::pass), "2");
  EXPECT_EQ(field(lines[1], C::pass), "2");
  EXPECT_LT(field(lines[0], C::time), field(lines[1], C::time));
  EXPECT_EQ(field(records().back(), C::ended), "esc");
  EXPECT_EQ(field(records().back(), C::code), "");
  // Each line record is on the disk at once: a push at the moment of its append.
  ASSERT_EQ(journal.records.size(), journal.append_times.size());
  int pushed = 0;
  for (std::size_t i = 0; i < journal.records.size(); ++i) {
    if (journal.records[i].rfind("line,", 0) != 0) continue;
    const double t = journal.append_times[i];
    EXPECT_NE(std::find(journal.sync_times.begin(), journal.sync_times.end(), t),
              journal.sync_times.end())
        << journal.records[i];
    ++pushed;
  }
  EXPECT_EQ(pushed, 2);
  EXPECT_GT(journal.append_times.size(), 0u);
  EXPECT_GE(fm.redial_times.front(), lost_at + 1);
}

// A peer that takes every call and drops it before the radio can answer (a
// server whose radio is gone), for `flap_for` seconds from the first loss.
struct FlappingCase {
  const char* name;
  double flap_for;
  int status;        ///< the program's
  std::size_t back;  ///< line records "back"
};

void PrintTo(const FlappingCase& c, std::ostream* os) {
  *os << c.name;
}

class FlappingPeer : public JournalRun, public ::testing::WithParamInterface<FlappingCase> {};

TEST_P(FlappingPeer, IsOneLossUntilTheRadioAnswersAndTheLimitCountsFromItsStart) {
  const FlappingCase& c = GetParam();
  fm.reconnect_seconds = 60;
  double first_lost = -1;
  radio.on_tune = [&](FakeMachine& m, long n) {
    if (n < 5) return;  // tune 5: 145.0 of pass 2
    if (first_lost < 0) first_lost = m.now() + 0.001;
    if (m.now() < first_lost + c.flap_for) m.lose_line_at(m.now() + 0.001);
  };
  bool quit = false;
  const int status = run([&](FakeMachine& m) {
    if (!quit && pass_count == 6) {
      m.press(FakeMachine::esc());
      quit = true;
    }
  });
  ASSERT_EQ(status, c.status);
  const std::vector<JournalRecord> lines = of_kind("line");
  ASSERT_EQ(lines.size(), 1 + c.back);
  EXPECT_EQ(field(lines[0], C::action), "lost");
  EXPECT_EQ(fm.back_times.size(), c.back);
  if (c.back > 0) {
    EXPECT_EQ(field(lines[1], C::action), "back");
    EXPECT_GE(fm.back_times[0], first_lost + c.flap_for);
  } else {
    // Given up 60 s after the first loss, however often the peer took the call meanwhile.
    EXPECT_GE(fm.now() - first_lost, 60);
    EXPECT_LT(fm.now() - first_lost, 62);   // the last call's step, then the end
    EXPECT_LE(fm.redial_times.size(), 7u);  // 1, 2, 4 ... s apart, not once a second
  }
  // A pass counts only what the radio answered: three squelch queries each.
  const long passes = std::stol(field(records().back(), C::pass));
  EXPECT_EQ(passes, pass_count);
  EXPECT_GE(radio.model.squelch_queries(), 3 * (passes - 1));
}

INSTANTIATE_TEST_SUITE_P(Peers, FlappingPeer,
                         ::testing::Values(FlappingCase{"NeverSteady", 1e9, 1, 0},
                                           FlappingCase{"SteadyAfter20s", 20, 0, 1}),
                         [](const ::testing::TestParamInfo<FlappingCase>& case_info) {
                           return case_info.param.name;
                         });

TEST(JournalDate, MidnightBetweenTheHitAndTheRecordKeepsTheHitsDay) {
  FakeMachine fm(86400.0 - 0.5);  // half a second before midnight
  FakeJournal journal(fm, "2026-12-31", "-05:00");
  power_on(fm);
  reset_program_state();
  start_time = "23:59:59";
  RecordWriter observer = testing::writer_of(journal);
  observer.run_start({plan, "FM", 100, 1, start_time, "", 1});
  fm.wait(1.0);  // the record is written after midnight
  observer.hit({145000, 3, "23:59:59", 1});
  observer.hit({145000, 3, "00:00:00", 1});
  ASSERT_EQ(journal.records.size(), 4u);
  EXPECT_EQ(field(*parse_journal_line(journal.lines()[1]), C::time), "2026-12-31T23:59:59-05:00");
  EXPECT_EQ(field(*parse_journal_line(journal.lines()[2]), C::time), "2026-12-31T23:59:59-05:00");
  EXPECT_EQ(field(*parse_journal_line(journal.lines()[3]), C::time), "2027-01-01T00:00:00-05:00");
}

// The sink's clock may lag the clock of day by a tick: a record a second
// "ahead" of it is today's, where only midnight in between makes it yesterday's.
TEST(JournalDate, ARecordASecondAheadOfTheSinksClockKeepsItsDay) {
  FakeMachine fm(43200.0);  // noon
  FakeJournal journal(fm, "2026-12-31", "+00:00");
  power_on(fm);
  reset_program_state();
  start_time = "12:00:00";
  RecordWriter observer = testing::writer_of(journal);
  observer.run_start({plan, "FM", 100, 1, start_time, "", 1});
  observer.hit({145000, 3, "12:00:01", 1});
  ASSERT_EQ(journal.records.size(), 3u);  // the header, the run, the hit
  EXPECT_EQ(field(*parse_journal_line(journal.lines()[2]), C::time), "2026-12-31T12:00:01+00:00");
}

/// Two runs on one file, as two processes sharing a journal write it: their records interleave.
TEST(JournalShared, EveryRecordNamesItsRunAndTheHeaderIsWrittenOnce) {
  struct Case {
    const char* name;
    std::size_t form_columns;  ///< the older header the file began with; 0 for none
    std::string_view header;
    std::size_t columns;
  };
  for (const Case& c : {Case{"newest form", 0, kJournalHeader, kJournalColumns},
                        Case{"without names", kJournalColumnsWithRunId,
                             journal_header(kJournalColumnsWithRunId), kJournalColumnsWithRunId},
                        Case{"without run ids", kJournalColumnsWithoutRunId,
                             kJournalHeaderWithoutRunId, kJournalColumnsWithoutRunId}}) {
    SCOPED_TRACE(c.name);
    FakeMachine fm;
    FakeJournal journal(fm);
    journal.form_columns = c.form_columns;
    power_on(fm);
    reset_program_state();
    start_time = "22:00:00";
    RecordWriter first = testing::writer_of(journal);
    RecordWriter second = testing::writer_of(journal);
    first.run_start({plan, "FM", 100, 1, start_time, "", 1});
    second.run_start({plan, "USB", 200, 1, start_time, "", 1});
    first.hit({145000, 3, "22:00:01", 1});
    second.hit({144300, 9, "22:00:01", 1});
    first.run_end({"esc", 0, "", 1});
    second.hit({144300, 9, "22:00:02", 2});
    second.run_end({"esc", 0, "", 2});

    const std::vector<std::string> lines = journal.lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], c.header);
    std::vector<std::string> ids;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto r = parse_journal_line(lines[i], c.columns);
      ASSERT_TRUE(r.has_value()) << lines[i];  // exactly the header's columns, no more

      ids.push_back(field(*r, C::run_id));
    }
    const bool with_ids = c.columns > kJournalColumnsWithoutRunId;
    const std::string a = with_ids ? "0000000000000001" : "";
    const std::string b = with_ids ? "0000000000000002" : "";
    EXPECT_EQ(ids, (std::vector<std::string>{a, b, a, b, a, b, b}));
  }
}

TEST(JournalRecordLine, QuotesWhatNeedsItAndReadsBackOnlyWholeRecords) {
  JournalRecord r;
  field(r, C::record) = "end";
  field(r, C::message) = "error in \"scan\", again\r\nnext";
  const std::string line = journal_line(r);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  auto back = parse_journal_line(line.substr(0, line.size() - 1));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(field(*back, C::message), "error in \"scan\", again  next");

  const std::string whole = line.substr(0, line.size() - 1);
  for (const std::string& bad : {whole.substr(0, whole.size() / 2), whole + ",", std::string("x"),
                                 std::string("run,\"open")}) {
    EXPECT_FALSE(parse_journal_line(bad).has_value()) << bad;
  }
  EXPECT_TRUE(parse_journal_line(std::string(kJournalHeader)).has_value());
}

}  // namespace
}  // namespace korvel
