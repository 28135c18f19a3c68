/*
 * Checks the observer calls with a recorder that turns events into text. One test runs the whole
 * program, with keys pressed at chosen passes, and reads the recorded sequence; the other calls
 * the notify functions directly with two recorders. The observer list is global, so the fixture
 * empties it before and after each test.
 */
#include "observe/observers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/keys.h"
#include "control/state.h"
#include "platform/console.h"
#include "program/main_sequence.h"
#include "testing/fake_link.h"
#include "testing/program_test.h"

namespace korvel {
namespace {

using namespace korvel::testing;

/// Writes down every event as one text, in the order they came.
struct Recorder : ScanObserver {
  // Keeps a reference, so the vector must outlive every event sent to this recorder.
  explicit Recorder(std::vector<std::string>& log) : events(log) {}
  void run_start(const RunStart& r) override {
    events.push_back("run " + r.mode_text + " " + std::to_string(static_cast<int>(r.delay)) + " " +
                     std::to_string(static_cast<int>(r.count)) + " COM" + std::to_string(r.port) +
                     " " + r.scan_file + " " + r.start_time);
  }
  void hit(const Hit& h) override {
    events.push_back("hit " + std::to_string(static_cast<long>(h.frequency)) + " " +
                     std::to_string(static_cast<int>(h.smeter)) + " pass " +
                     std::to_string(h.pass));
  }
  // Reached through the default `saved_to`, which drops the file name before calling this.
  void save(const std::string& action, const std::string& t, int32_t pass) override {
    events.push_back("save " + action + " " + t + " pass " + std::to_string(pass));
  }
  void print(const std::string& t, int32_t pass) override {
    events.push_back("print " + t + " pass " + std::to_string(pass));
  }
  // Ticks are counted apart from `events`, because a text for each step would come between the
  // entries whose neighbours and positions the tests check.
  void tick() override { ++ticks; }
  void before_wait() override { events.push_back("wait"); }
  void run_end(const RunEnd& e) override { events.push_back("end " + e.ended); }

  std::vector<std::string>& events;
  int ticks = 0;
};

class ObserversTest : public ProgramTest {
 protected:
  ObserversTest() {
    fm.files["test.dat"] = "FM\r\n100\r\n433.5\r\n145.0\r\n145.5\r\n";
    clear_observers();
    auto r = std::make_unique<Recorder>(events);
    // The plain pointer is taken before ownership moves into the observer list, and holds only
    // until that list is cleared.
    recorder = r.get();
    add_observer(std::move(r));
  }
  // The list outlives the fixture, so the recorder has to go before the `events` it refers to.
  ~ObserversTest() override { clear_observers(); }

  std::vector<std::string> events;
  Recorder* recorder = nullptr;
  sim::SimulatedRadio radio{fm, {145.500, 433.500}};  // the S-meter reads 80
};

TEST_F(ObserversTest, TheScanTellsItsRunHitsSavesAndPrintoutsInOrder) {
  bool typing = false;
  bool saved = false;
  bool printed = false;
  bool quit = false;
  fm.on_wait = [&](FakeMachine& m) {
    // The hook runs many times within a pass, so flags keep each key to one press. `typing` covers
    // the time between pressing the key and the prompt appearing, when `saved` is still false.
    if (pass_count == 2 && !saved && !typing) {
      m.press(FakeMachine::letter('s'));
      typing = true;
    }
    // The file name is typed only once the prompt is on the entry page, so its letters are not
    // taken as scan keys.
    if (typing &&
        screen().text_at(static_cast<int>(entry_page), 24, 1, 18) == "- enter filename: ") {
      m.type("a.txt\r");
      typing = false;
      saved = true;
    }
    if (pass_count == 3 && !printed) {
      m.press(FakeMachine::letter('p'));
      printed = true;
    }
    // Esc comes a pass after the printout is asked for, so save, printout and end fall in separate
    // passes.
    if (pass_count == 4 && !quit) {
      m.press(FakeMachine::esc());
      quit = true;
    }
  };
  fm.set_time_limit(600);
  typed_command_line = "test.dat/1";
  EXPECT_TRUE(ends([] { main_sequence("TEST.DAT/1"); }));

  ASSERT_GE(events.size(), 8u);
  EXPECT_EQ(events[0], "run FM 100 3 COM1 test.dat " + start_time);
  // Pass 1 hears both open channels, in the plan's ascending order.
  EXPECT_EQ(events[1], "hit 145500 80 pass 1");
  EXPECT_EQ(events[2], "hit 433500 80 pass 1");
  std::vector<std::string> saves_and_prints;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string& e = events[i];
    if (e.rfind("save", 0) == 0 || e.rfind("print", 0) == 0) {
      // Cuts out the action and the time, which this test does not fix: "print 10:20:30 pass 3"
      // becomes "print pass 3".
      saves_and_prints.push_back(e.substr(0, e.find(' ')) + e.substr(e.rfind(" pass")));
      // The scan says it will wait for the operator before the dialog, not after.
      ASSERT_GT(i, 0u);
      EXPECT_EQ(events[i - 1], "wait") << e;
    }
  }
  EXPECT_EQ(saves_and_prints, (std::vector<std::string>{"save pass 2", "print pass 3"}));
  EXPECT_EQ(fm.printout.empty(), false);
  // One tick a step: three steps a pass, three whole passes and part of the fourth.
  EXPECT_GE(recorder->ticks, 9);
  // At three steps a pass, three whole passes give 9 ticks, and a fourth can add no more than 3.
  EXPECT_LE(recorder->ticks, 12);
}

TEST_F(ObserversTest, EveryObserverHearsEveryEventInTheOrderTheyWereAdded) {
  std::vector<std::string> second;
  add_observer(std::make_unique<Recorder>(second));
  // No program runs here, so the two events sent by hand are all that either log may hold.
  notify_hit({145500, 7, "01:02:03", 4});
  notify_run_end({"esc", 0, "", 4});
  const std::vector<std::string> expected = {"hit 145500 7 pass 4", "end esc"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(second, expected);
}

}  // namespace
}  // namespace korvel
