// The broker's commands in the scan, on the fake machine and simulated radio:
// what each does where a key would, its answer and its record, the pause.
#include "scan/remote_steering.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control/keys.h"
#include "control/remote_commands.h"
#include "observe/observers.h"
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

// Every test starts from the same plan of three frequencies, with a journal and a command queue
// attached. The hold and lockout settings are left for each test to add, so a hold seen without
// with.hold is the broker's own.
class RemoteSteeringTest : public FakeRadioTest {
 protected:
  RemoteSteeringTest() {
    clear_observers();
    set_plan({145010, 145030, 433500});
    with.journal(journal).commands(queue);
  }
  // Ends the run in the destructor's body, while the journal and queue below still exist; members
  // are destroyed only after it.
  ~RemoteSteeringTest() override { end_run(); }

  /// Scans until the program ends (true) or the virtual clock reaches `seconds`.
  bool scan(double seconds) { return FakeRadioTest::scan(seconds) == Stop::program_end; }

  /// The broker's thread hands a message from `page` to the scan at time t.
  void send(double t, const std::string& payload, bool retained = false) {
    // The lambda runs later, during the scan, so it keeps its own copies of the payload and flag.
    // The payload is read at time t too, and one that cannot be read is still offered, to be
    // refused in its key window.
    at(t, [this, payload, retained] { queue.offer(read_command("page", payload, retained)); });
  }
  int writes_between(double after, double before) const {
    int n = 0;
    // Both bounds are exclusive, and all writes count, not just tunes, so a result of 0 means the
    // line was silent.
    for (const auto& [t, w] : fm.writes()) n += t > after && t < before ? 1 : 0;
    return n;
  }
  using FakeRadioTest::records_of;
  /// The lines of the journal's records of one kind.
  std::vector<std::string> records_of(const std::string& kind) const {
    return records_of(journal, kind);
  }

  FakeJournal journal{fm};
  CommandQueue queue;
};

// --- what each command answers and records

struct AnswerCase {
  const char* name;
  std::vector<double> open;  ///< MHz with a carrier
  double hold = 0;           ///< the hold setting; 0: off
  bool lockout = false;      ///< the lockout setting
  std::vector<std::string> payloads;
  // Compared as a whole string, so the order of the JSON fields matters too.
  std::string answer;  ///< the last payload's answer
  // Begins with the comma before the action. The columns ahead of it are not compared, so the test
  // does not depend on their values.
  std::string record;  ///< its command record from the action column on
};

// Each refusal is set up so that one rule decides it. The lockout with the setting off names
// 145.03, which is in the plan, so only the setting can refuse it; the lockout off the plan has
// the setting on, so only the frequency can. In pause_twice the first payload succeeds and just
// the second is checked in full.
const AnswerCase kAnswerCases[] = {
    {"skip_in_a_hold",
     {145.030},
     60,
     false,
     {R"({"id":"s","command":"skip"})"},
     R"({"id":"s","command":"skip","result":"done"})",
     ",skip,,,by page: done,"},
    {"skip_without_a_hold",
     {},
     60,
     false,
     {R"({"id":"s","command":"skip"})"},
     R"({"id":"s","command":"skip","result":"refused","reason":"no hold"})",
     ",skip,,,by page: refused: no hold,"},
    {"lockout_the_latest_hit",
     {145.030},
     0,
     true,
     {R"({"id":"l","command":"lockout"})"},
     R"({"id":"l","command":"lockout","result":"done"})",
     ",lockout,,,by page: done,"},
    {"lockout_before_any_hit",
     {},
     0,
     true,
     {R"({"id":"l","command":"lockout"})"},
     R"({"id":"l","command":"lockout","result":"refused","reason":"no hit"})",
     ",lockout,,,by page: refused: no hit,"},
    {"lockout_with_the_setting_off",
     {145.030},
     0,
     false,
     {R"({"id":"l","command":"lockout","mhz":"145.03"})"},
     R"({"id":"l","command":"lockout","result":"refused","reason":"lockout off"})",
     ",lockout,,,by page: refused: lockout off,"},
    {"lockout_off_the_plan",
     {},
     0,
     true,
     {R"({"id":"l","command":"lockout","mhz":"146.0125"})"},
     R"({"id":"l","command":"lockout","result":"refused","reason":"not in the plan"})",
     ",lockout,,,by page: refused: not in the plan,"},
    {"hold_off_the_plan",
     {},
     0,
     false,
     {R"({"id":"h","command":"hold","mhz":"145.020"})"},
     R"({"id":"h","command":"hold","result":"refused","reason":"not in the plan"})",
     ",hold,,,by page: refused: not in the plan,"},
    {"resume_while_scanning",
     {},
     0,
     false,
     {R"({"id":"r","command":"resume"})"},
     R"({"id":"r","command":"resume","result":"refused","reason":"not paused"})",
     ",resume,,,by page: refused: not paused,"},
    {"pause_twice",
     {},
     0,
     false,
     {R"({"id":"p1","command":"pause"})", R"({"id":"p2","command":"pause"})"},
     R"({"id":"p2","command":"pause","result":"refused","reason":"paused already"})",
     ",pause,,,by page: refused: paused already,"},
    {"not_json",
     {},
     0,
     false,
     {"skip"},
     R"({"id":"","command":"","result":"refused","reason":"not JSON"})",
     ",,,,by page: refused: not JSON,"},
};

// GoogleTest builds a new fixture for each case, so the queue's answers and its count of refusals
// start afresh.
class CommandAnswer : public RemoteSteeringTest,
                      public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CommandAnswer, IsPublishedAndRecorded) {
  const AnswerCase& c = GetParam();
  open_on(c.open);
  if (c.hold > 0) with.hold(c.hold);
  // Declared outside the condition so that it lives through the scan; it is attached only when the
  // case wants the setting.
  FakeLockoutFile lockouts(fm);
  if (c.lockout) with.lockout(lockouts);
  // All payloads arrive at the same moment. One is taken in each key window, so the two seconds
  // left of the scan must give each its turn.
  for (const std::string& p : c.payloads) send(1.0, p);
  ASSERT_FALSE(scan(3));
  const std::vector<std::string> answers = queue.take_answers();
  ASSERT_EQ(answers.size(), c.payloads.size());
  EXPECT_EQ(answers.back(), c.answer);
  const std::vector<std::string> records = records_of("command");
  ASSERT_EQ(records.size(), c.payloads.size());
  // A substring search, since the record's leading columns are not part of the expectation.
  EXPECT_NE(records.back().find(c.record), std::string::npos) << records.back();
  const bool refused = c.answer.find("refused") != std::string::npos;
  // At most the last payload of a case is refused, so the count is 1 or 0 even where two were
  // sent.
  EXPECT_EQ(queue.refused(), refused ? 1 : 0);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, CommandAnswer, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// --- what each command does

TEST_F(RemoteSteeringTest, SkipEndsAHoldAsNDoes) {
  open_on({145.030});
  // Long enough that the hold cannot run out within the five seconds of the scan; only the skip
  // can let the other frequencies be tuned again.
  with.hold(60);  // closed for a minute before it resumes by itself
  send(2.0, R"({"id":"s","command":"skip"})");
  ASSERT_FALSE(scan(5));
  // Held from the first pass until the skip, then the plan again (whose next
  // pass holds the carrier again, as after `n`).
  EXPECT_EQ(tunes_of(145010, 0.5, 2.0), 0);
  // No tune of the other two before the skip shows that the hold had really begun; without this
  // the checks below would pass on a plain scan.
  EXPECT_EQ(tunes_of(433500, 0.5, 2.0), 0);
  // One tune is all that can be asked for: the carrier stays open, so the scan passes 433.500 and
  // 145.010 and is then held on 145.030 again.
  EXPECT_GE(tunes_of(433500, 2.0), 1);
  EXPECT_GE(tunes_of(145010, 2.0), 1);
  const auto holds = records_of("hold");
  ASSERT_FALSE(holds.empty());
  EXPECT_NE(holds.back().find(",end,"), std::string::npos) << holds.back();
}

TEST_F(RemoteSteeringTest, LockoutOfAFrequencyIsNeverTunedAgainAndGoesToTheFile) {
  FakeLockoutFile lockouts(fm);
  with.lockout(lockouts);
  // The payload says 433.5, while the file line and records below read 433.500: they are written
  // from the plan's entry, not from the text of the command.
  send(1.0, R"({"id":"l","command":"lockout","mhz":"433.5"})");
  ASSERT_FALSE(scan(4));
  // The lower bound of -1 takes in the tunes at time zero. Two passes before the command show that
  // the frequency was being scanned until then.
  EXPECT_GE(tunes_of(433500, -1, 1.0), 2);
  // Starts 0.2 s after the command, leaving room for the step in hand to finish before the lockout
  // acts.
  EXPECT_EQ(tunes_of(433500, 1.2), 0);
  EXPECT_GE(tunes_of(145010, 1.2), 5);
  ASSERT_EQ(lockouts.appended.size(), 1u);
  EXPECT_EQ(lockouts.appended[0].substr(0, 10), "433.500  #");
  const auto lockout_records = records_of("lockout");
  ASSERT_EQ(lockout_records.size(), 1u);
  // The record carries the frequency in MHz and in kHz, and further on the source, "command"
  // instead of "key".
  EXPECT_NE(lockout_records[0].find(",433.500,433500,"), std::string::npos) << lockout_records[0];
  EXPECT_NE(lockout_records[0].find(",command,"), std::string::npos) << lockout_records[0];
  const auto commands = records_of("command");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_NE(commands[0].find(",433.500,433500,"), std::string::npos) << commands[0];
  // Index 28 of the row is column 29, where the count's field of 12 characters starts; the
  // trailing blanks belong to it.
  EXPECT_EQ(row(0, 25).substr(28, 12), "Locked: 1   ");
}

TEST_F(RemoteSteeringTest, LockoutInAHoldLocksTheHeldFrequencyOutAndEndsTheHold) {
  open_on({145.030});
  with.hold(60);
  FakeLockoutFile lockouts(fm);
  with.lockout(lockouts);
  // No frequency is named, so the one in the hold must be taken. The records below have to show
  // 145.030 although the payload never mentions it.
  send(2.0, R"({"id":"l","command":"lockout"})");
  ASSERT_FALSE(scan(5));
  EXPECT_GE(tunes_of(145030, -1, 2.0), 1);
  // The carrier is still open, so ending the hold alone would bring 145.030 back on the next pass.
  // No tune at all shows that it was locked out as well.
  EXPECT_EQ(tunes_of(145030, 2.2), 0);
  EXPECT_GE(tunes_of(145010, 2.2), 3);
  const auto lockout_records = records_of("lockout");
  ASSERT_EQ(lockout_records.size(), 1u);
  EXPECT_NE(lockout_records[0].find(",145.030,145030,"), std::string::npos) << lockout_records[0];
  EXPECT_NE(lockout_records[0].find(",command,"), std::string::npos) << lockout_records[0];
  const auto holds = records_of("hold");
  ASSERT_FALSE(holds.empty());
  EXPECT_NE(holds.back().find(",end,"), std::string::npos) << holds.back();
  const auto commands = records_of("command");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_NE(commands[0].find(",145.030,145030,"), std::string::npos) << commands[0];
}

TEST_F(RemoteSteeringTest, PauseLeavesTheRadioWhereItWasUntilResume) {
  send(1.0, R"({"id":"p","command":"pause"})");
  std::string shown;
  long waits_at_pause = 0;
  // Sampled a second after the pause, when the row and the waiting have settled; the waits counted
  // up to here are subtracted later.
  at(2.0, [&] {
    shown = row(0, 24).substr(0, 38);
    waits_at_pause = waits;
  });
  long waits_in_pause = 0;
  // Registered before the resume of the same moment, to measure the waits of the pause and not
  // those of the scan after it.
  at(6.0, [&] { waits_in_pause = waits - waits_at_pause; });
  send(6.0, R"({"id":"r","command":"resume"})");
  ASSERT_FALSE(scan(8));
  // The text is padded to 38 characters, so it also wipes what the row showed before.
  EXPECT_EQ(shown, "- paused by page                      ");
  // Not a byte on the line while paused: no tune, no squelch query.
  EXPECT_EQ(writes_between(1.3, 6.0), 0);
  EXPECT_GE(tunes_of(145010, 6.0), 3);
  // The wait sleeps a key window (100 ms) at a time: 40 windows in 4 s.
  const long windows = 40;
  // The margin of 8 allows for uneven windows, while a loop polling in much shorter sleeps would
  // exceed it. The check for more than zero shows that the pause does wait.
  EXPECT_LE(waits_in_pause, windows + 8);
  EXPECT_GT(waits_in_pause, 0);
  const std::vector<std::string> answers = queue.take_answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], R"({"id":"r","command":"resume","result":"done"})");
}

TEST_F(RemoteSteeringTest, EscQuitsAPausedScan) {
  send(1.0, R"({"id":"p","command":"pause"})");
  at(2.0, [&] { fm.press(FakeMachine::esc()); });
  EXPECT_TRUE(scan(10));
  // The key is pressed at 2.0 s, so the paused loop has half a second to notice it; keys must
  // still be read while nothing is scanned.
  EXPECT_LT(fm.now(), 2.5);
  // Quitting is not a resume: the pause stays in the module's state until start_remote_steering
  // clears it for the next run.
  EXPECT_TRUE(remote_paused());
}

TEST_F(RemoteSteeringTest, HoldStepsOneFrequencyUntilResumeThenThePlan) {
  // No carrier is open and the hold setting is off, so nothing but the command can keep the scan
  // on this frequency.
  send(1.0, R"({"id":"h","command":"hold","mhz":"433.500"})");
  send(4.0, R"({"id":"r","command":"resume"})");
  ASSERT_FALSE(scan(6));
  EXPECT_EQ(tunes_of(145010, 1.4, 4.0), 0);
  EXPECT_EQ(tunes_of(145030, 1.4, 4.0), 0);
  // The held frequency is tuned again and again, unlike in a pause, where the line is silent.
  EXPECT_GE(tunes_of(433500, 1.4, 4.0), 10);
  EXPECT_GE(tunes_of(145010, 4.3), 3);
}

TEST_F(RemoteSteeringTest, SkipEndsAHeldFrequency) {
  // The first entry is held here, so 433.500, the last one, shows whether the plan is being
  // stepped through.
  send(1.0, R"({"id":"h","command":"hold","mhz":"145.010"})");
  send(3.0, R"({"id":"s","command":"skip"})");
  ASSERT_FALSE(scan(5));
  EXPECT_EQ(tunes_of(433500, 1.4, 3.0), 0);
  // With no hold of the setting active, the skip is accepted because of the broker's hold alone.
  EXPECT_GE(tunes_of(433500, 3.3), 3);
}

TEST_F(RemoteSteeringTest, CommandsAreTakenOneAKeyWindowInTheirOrder) {
  // All at once: each acts in its own key window, after what came before it.
  FakeLockoutFile lockouts(fm);
  // Needed for the fifth command, which would otherwise be refused with "lockout off" and leave
  // the hold in place for the skip.
  with.lockout(lockouts);
  for (const char* p :
       {R"({"id":"1","command":"pause"})", R"({"id":"2","command":"resume"})",
        R"({"id":"3","command":"resume"})", R"({"id":"4","command":"hold","mhz":"145.030"})",
        R"({"id":"5","command":"lockout","mhz":"145.030"})", R"({"id":"6","command":"skip"})"})
    send(1.0, p);
  ASSERT_FALSE(scan(4));
  const std::vector<std::string> answers = queue.take_answers();
  ASSERT_EQ(answers.size(), 6u);
  // The second resume is refused because the first has already ended the pause and no hold has
  // begun. The hold then succeeds, and the lockout of the same frequency ends it.
  const char* results[] = {"done", "done", "refused", "done", "done", "refused"};
  for (int i = 0; i < 6; ++i) {
    // The ids count from 1 and the answers from 0, so answer 0 must carry id 1; this checks the
    // order as well as the results.
    EXPECT_NE(answers[i].find("\"id\":\"" + std::to_string(i + 1) + "\""), std::string::npos)
        << answers[i];
    EXPECT_NE(answers[i].find(std::string("\"result\":\"") + results[i]), std::string::npos)
        << answers[i];
  }
  // The lockout of the held frequency ended its hold: the skip after it found none.
  EXPECT_NE(answers[5].find("no hold"), std::string::npos) << answers[5];
  EXPECT_EQ(tunes_of(145030, 2.0), 0);
  EXPECT_GE(tunes_of(145010, 2.0), 3);
}

TEST_F(RemoteSteeringTest, ARetainedCommandIsRefusedAndNothingElseHappens) {
  // The final argument marks the message as retained. The same payload without it pauses the scan
  // in the tests above.
  send(1.0, R"({"id":"p","command":"pause"})", true);
  ASSERT_FALSE(scan(3));
  // Tunes going on after the command show that the refused pause had no effect on the scan.
  EXPECT_GE(tunes_of(145010, 1.2), 5);
  const std::vector<std::string> answers = queue.take_answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], R"({"id":"p","command":"pause","result":"refused","reason":"retained"})");
  EXPECT_EQ(queue.refused(), 1);
}

}  // namespace
}  // namespace korvel
