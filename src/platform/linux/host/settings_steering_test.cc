// The settings that steer the scan: lockout and priority (paths), hold,
// hold_max and priority_every (seconds).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/linux/host/settings.h"
#include "testing/real_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// Gives each test a configuration directory of its own, clears the five variables that could
// override the file, and fixes HOME so that ~ has a known expansion. A test that needs a file
// writes it, calls load_settings(), and then asks the getters.
class SteeringSettings : public ::testing::Test {
 protected:
  ~SteeringSettings() override {
    // The loaded settings outlast the fixture, so they are loaded again once XDG_CONFIG_HOME no
    // longer points at dir_. Members are destroyed only after this body, so without the reset the
    // reload would read the test's file again.
    xdg_.reset();
    load_settings();
  }
  void write(const std::string& text) {
    mkdir((dir_ / "korvel").c_str(), 0755);
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the caller goes on to load_settings().
    std::ofstream(dir_ / "korvel/korvel.conf", std::ios::binary) << text;
  }
  TempDir dir_;
  // Declared after dir_, whose path it needs, and optional so that the destructor can end it
  // early.
  std::optional<ScopedEnv> xdg_{std::in_place, "XDG_CONFIG_HOME", dir_.path()};
  ScopedEnv hold_{"KORVEL_HOLD", std::nullopt};
  ScopedEnv hold_max_{"KORVEL_HOLD_MAX", std::nullopt};
  ScopedEnv lockout_{"KORVEL_LOCKOUT", std::nullopt};
  ScopedEnv priority_{"KORVEL_PRIORITY", std::nullopt};
  ScopedEnv priority_every_{"KORVEL_PRIORITY_EVERY", std::nullopt};
  ScopedEnv home_{"HOME", "/home/ham"};
};

TEST_F(SteeringSettings, TheFileTakesBothKeysAndALockoutPathFromHome) {
  write("lockout = ~/birdies.txt\nhold = 2.5\nhold_max = 600\n");
  ASSERT_EQ(load_settings(), "");
  EXPECT_EQ(setting("lockout"), "/home/ham/birdies.txt");
  EXPECT_EQ(hold_seconds(), 2.5);
  EXPECT_EQ(hold_problem(), "");
  EXPECT_EQ(hold_max_seconds(), 600);
  EXPECT_EQ(hold_max_problem(), "");
}

TEST_F(SteeringSettings, HoldIsAResumeDelayOfATenthToSixtySeconds) {
  ASSERT_EQ(load_settings(), "");
  EXPECT_EQ(hold_seconds(), 0) << "unset: no hold";
  struct Case {
    const char* value;
    double seconds;
  };
  // Both bounds are allowed values, and text that is not wholly a number, such as 2s, is refused.
  // An expected 0 marks a refusal: 0.09 gives 0 seconds and a message.
  for (const Case& c :
       {Case{"0.1", 0.1}, Case{"60", 60}, Case{"1", 1}, Case{"0.09", 0}, Case{"0", 0},
        Case{"60.5", 0}, Case{"-1", 0}, Case{"2s", 0}, Case{"nan", 0}, Case{"inf", 0}}) {
    // No reload follows, since the getters look at the variable when they are asked.
    ScopedEnv env("KORVEL_HOLD", c.value);
    EXPECT_EQ(hold_seconds(), c.seconds) << c.value;
    const std::string problem = hold_problem();
    if (c.seconds == 0) {
      EXPECT_EQ(problem, "korvel: KORVEL_HOLD=" + std::string(c.value) +
                             ": not a resume delay of 0.1 to 60 seconds (off: no hold)");
    } else {
      EXPECT_EQ(problem, "") << c.value;
    }
  }
}

TEST_F(SteeringSettings, HoldMaxIsOneSecondToADay) {
  ASSERT_EQ(load_settings(), "");
  EXPECT_EQ(hold_max_seconds(), 0) << "unset: no limit";
  EXPECT_EQ(hold_max_problem(), "");
  struct Case {
    const char* value;
    double seconds;  ///< 0: refused
  };
  for (const Case& c :
       {Case{"1", 1}, Case{"86400", 86400}, Case{"90.5", 90.5}, Case{"0.9", 0}, Case{"0", 0},
        Case{"86401", 0}, Case{"-5", 0}, Case{"10m", 0}, Case{"inf", 0}}) {
    ScopedEnv env("KORVEL_HOLD_MAX", c.value);
    EXPECT_EQ(hold_max_seconds(), c.seconds) << c.value;
    const std::string problem = hold_max_problem();
    if (c.seconds == 0) {
      EXPECT_EQ(problem, "korvel: KORVEL_HOLD_MAX=" + std::string(c.value) +
                             ": not a longest hold of 1 to 86400 seconds (off: no limit)");
    } else {
      EXPECT_EQ(problem, "") << c.value;
    }
  }
  // The word off gives the same 0 as a refused value, but it is a valid choice and so leaves no
  // message.
  ScopedEnv off("KORVEL_HOLD_MAX", "off");
  EXPECT_EQ(hold_max_seconds(), 0);
  EXPECT_EQ(hold_max_problem(), "");
}

TEST_F(SteeringSettings, PriorityEveryIsHalfASecondToAMinuteTwoByDefault) {
  write("priority = ~/priority.txt\n");
  ASSERT_EQ(load_settings(), "");
  EXPECT_EQ(setting("priority"), "/home/ham/priority.txt");
  EXPECT_EQ(priority_every_seconds(), 2) << "unset";
  EXPECT_EQ(priority_every_problem(), "");
  struct Case {
    const char* value;
    double seconds;  ///< 0: refused, and the default stands
  };
  for (const Case& c :
       {Case{"0.5", 0.5}, Case{"60", 60}, Case{"7.25", 7.25}, Case{"0.49", 0}, Case{"0", 0},
        Case{"60.1", 0}, Case{"-2", 0}, Case{"2s", 0}, Case{"nan", 0}}) {
    ScopedEnv env("KORVEL_PRIORITY_EVERY", c.value);
    const std::string problem = priority_every_problem();
    // Here 0 is only the table's mark for a refusal: 0.49 must yield the default 2, not 0,
    // together with the message.
    if (c.seconds == 0) {
      EXPECT_EQ(priority_every_seconds(), 2) << c.value;
      EXPECT_EQ(problem, "korvel: KORVEL_PRIORITY_EVERY=" + std::string(c.value) +
                             ": not 0.5 to 60 seconds between priority looks (off: every 2 "
                             "seconds)");
    } else {
      EXPECT_EQ(priority_every_seconds(), c.seconds) << c.value;
      EXPECT_EQ(problem, "") << c.value;
    }
  }
  // Switching the setting off means the default pace, not an end to the looks.
  ScopedEnv off("KORVEL_PRIORITY_EVERY", "off");
  EXPECT_EQ(priority_every_seconds(), 2);
  EXPECT_EQ(priority_every_problem(), "");
}

}  // namespace
}  // namespace korvel
