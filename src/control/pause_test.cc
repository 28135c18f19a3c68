#include "control/pause.h"

#include <cmath>
#include <string>

#include "control/keys.h"
#include "control/state.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/keyboard.h"
#include "testing/program_test.h"

namespace korvel {
namespace {

using namespace korvel::testing;

TEST_F(ProgramTest, PauseOfZeroOrLessReturnsAtOnce) {
  for (float ms : {0.0f, -1.0f, -5000.0f}) {
    const double before = fm.now();
    pause(ms);
    EXPECT_EQ(fm.now(), before) << ms;
  }
}

TEST_F(ProgramTest, PauseWaitsItsDurationWithoutSpinning) {
  int waits = 0;
  fm.on_wait = [&](FakeMachine&) { ++waits; };
  for (float ms : {5.0f, 300.0f, 1000.0f, 2000.0f}) {
    waits = 0;
    const double before = fm.now();
    pause(ms);
    EXPECT_GE(fm.now() - before, ms / 1000.0 - 0.005) << ms;
    EXPECT_LE(fm.now() - before, ms / 1000.0 + 0.01) << ms;
    // Nothing arrives meanwhile, so a blocking wait needs only a few sleeps.
    EXPECT_LE(waits, 5) << ms;
  }
}

// The single clock of day moves in steps of 2^-9, 2^-8 and 2^-7 s at these
// hours; started at every tenth of a step, a pause still sleeps once, lasts its
// duration at least and ends within one step of it.
TEST_F(ProgramTest, PauseSleepsOnceWhateverThePhaseOfTheClockStep) {
  for (const double hour : {5.0, 11.0, 20.0}) {
    const double base = hour * 3600.0;
    const double step = std::nextafter(static_cast<float>(base), 1e6f) - static_cast<float>(base);
    for (int tenth = 0; tenth < 10; ++tenth) {
      for (const float ms : {5.0f, 100.0f, 250.0f}) {
        FakeMachine m(base + step * tenth / 10.0);
        power_on(m);
        int waits = 0;
        m.on_wait = [&](FakeMachine&) { ++waits; };
        pause(ms);
        const std::string where = "hour " + std::to_string(hour) + ", tenth " +
                                  std::to_string(tenth) + ", " + std::to_string(ms) + " ms";
        EXPECT_EQ(waits, 1) << where;
        EXPECT_GE(m.now(), ms / 1000.0 - 1e-6) << where;
        EXPECT_LE(m.now(), ms / 1000.0 + step) << where;
      }
    }
  }
}

TEST_F(ProgramTest, PauseInstallsItsHandler) {
  pause(0);
  EXPECT_TRUE(ends([] { raise_error(kIllegalFunctionCall); }));
  EXPECT_EQ(trimmed(0, 1), "- error in pause subroutine  5");
}

class PauseAtMidnightTest : public ProgramTest {
 protected:
  PauseAtMidnightTest() : midnight_machine(86400.0 - 0.5) { power_on(midnight_machine); }
  FakeMachine midnight_machine;
};

TEST_F(PauseAtMidnightTest, EndsWhenTheClockWraps) {
  int waits = 0;
  midnight_machine.on_wait = [&](FakeMachine&) { ++waits; };
  pause(1000);
  EXPECT_NEAR(midnight_machine.now(), 0.5, 0.01);
  EXPECT_LT(clock_seconds(), 0.1f);
  EXPECT_LE(waits, 10);
}

TEST_F(ProgramTest, KeyHandlerRunsDuringPauseAndTheEndIsMeasuredFromTheStart) {
  define_trapped_keys();
  key_enable(kKeyS);
  double handled_at = -1;
  // A handler that takes a while: the pause must not restart its count after it.
  set_key_handler(kKeyS, [&] {
    handled_at = fm.now();
    key_command = 1;
    idle(0.3);
  });
  const double start = fm.now();
  fm.press_at(start + 0.2, FakeMachine::letter('s'));
  pause(1000);
  EXPECT_EQ(key_command, 1.0f);
  EXPECT_NEAR(handled_at - start, 0.2, 0.01);
  EXPECT_NEAR(fm.now() - start, 1.0, 0.01);
}

TEST_F(ProgramTest, KeysPressedDuringPauseActAtOnce) {
  define_trapped_keys();
  max_page = 7;
  open_key_window();
  const double start = fm.now();
  fm.press_at(start + 0.1, FakeMachine::page_down());
  // The page shown while the pause is still waiting, after the press.
  int shown_while_waiting = -1;
  fm.on_wait = [&](FakeMachine& m) {
    if (shown_while_waiting < 0 && m.now() >= start + 0.1 && m.now() < start + 0.5)
      shown_while_waiting = screen().shown_page();
  };
  pause(500);
  EXPECT_EQ(shown_while_waiting, 1);
  EXPECT_EQ(shown_page, 1.0f);
}

TEST_F(ProgramTest, APressThatComesWithTheLastWakeUpIsServedInThePause) {
  define_trapped_keys();
  open_key_window();
  const double start = fm.now();
  fm.press_at(start + 0.5, FakeMachine::letter('w'));  // exactly when the dwell ends
  pause(500);
  EXPECT_EQ(key_command, 2.0f) << "the press must act in this key window, not the next";
}

}  // namespace
}  // namespace korvel
