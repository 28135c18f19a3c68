#include "plan/range_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/keys.h"
#include "platform/keyboard.h"
#include "platform/numbers.h"
#include "platform/serial_channel.h"
#include "radio/cat.h"
#include "testing/program_test.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

/// What the dialog's outputs hold before it runs, to tell an answer that was
/// never stored from one that was.
constexpr float kUnset = -7;

class RangeSetupTest : public ProgramTest {
 protected:
  RangeSetupTest() { start(fm); }

  /// Puts a machine in the state the main sequence leaves for the dialog: the
  /// serial port open, the keys defined and only ESC enabled.
  void start(FakeMachine& machine) {
    m = &machine;
    power_on(machine);
    reset_program_state();
    open_serial(kCom1Settings);
    define_trapped_keys();
    key_enable(kKeyEsc);
    machine.set_time_limit(3600);
    plan.mode = "?";
    plan.range_start = plan.range_stop = plan.step = plan.delay = kUnset;
    plan.F.fill(kUnset);
  }
  /// A new machine for the next case of a table.
  void fresh() {
    own = std::make_unique<FakeMachine>();
    start(*own);
  }

  /// Types the answers and runs the dialog. Returns how it ended.
  enum class End { returned, program_ended, waiting };
  End run(const std::string& keys) {
    m->type_at(1, keys);
    try {
      range_setup(plan.mode, plan.range_start, plan.range_stop, plan.step, plan.delay, plan.F);
    } catch (const ProgramEnd&) {
      return End::program_ended;
    } catch (const FakeMachine::TimeLimit&) {
      return End::waiting;  // the dialog is asking a question nobody answers
    }
    return End::returned;
  }

  /// Number of table entries the fill wrote (from entry 1 on, until an unset one).
  int entries_written() const {
    int n = 0;
    while (n < kTableLast && plan.F[n + 1] != kUnset) ++n;
    return n;
  }

  std::unique_ptr<FakeMachine> own;
  FakeMachine* m = nullptr;
};

TEST_F(RangeSetupTest, TypicalRangeFillsThePlanAndTheScreen) {
  ASSERT_EQ(run("144\r146\r25\r150.5\ru\r"), End::returned);
  EXPECT_EQ(plan.range_start, 144000.0f);
  EXPECT_EQ(plan.range_stop, 146000.0f);
  EXPECT_EQ(plan.step, 25.0f);
  EXPECT_EQ(plan.delay, 150.5f);
  EXPECT_EQ(plan.mode, "USB");
  EXPECT_EQ(range_count(plan.range_start, plan.range_stop, plan.step), 81.0f);
  EXPECT_EQ(entries_written(), 81);
  EXPECT_EQ(plan.F[1], 144000.0f);
  EXPECT_EQ(plan.F[2], 144025.0f);
  EXPECT_EQ(plan.F[81], 146000.0f);
  EXPECT_EQ(plan.F[0], kUnset) << "index 0 is never used";

  EXPECT_EQ(screen().text_at(0, 24, 28, 25), "For Help Run:  'korvel ?'");
  EXPECT_EQ(cell(0, 24, 28).fg, 0);
  EXPECT_EQ(cell(0, 24, 28).bg, 7);
  EXPECT_EQ(trimmed(0, 3), " *** SCAN RANGE SETUP ***");
  EXPECT_EQ(cell(0, 3, 2).fg, 7) << "colours go back to 7 on 0 after the hint";
  EXPECT_EQ(cell(0, 3, 2).bg, 0);
  EXPECT_EQ(trimmed(0, 4), "(enter ESC return to quit)");
  EXPECT_EQ(trimmed(0, 7), "ENTER:");
  EXPECT_EQ(trimmed(0, 8), "- Start Frequency(MHz)? 144");
  EXPECT_EQ(trimmed(0, 9), "- Stop Frequency(MHz)? 146");
  EXPECT_EQ(trimmed(0, 10), "- Step Size Frequency(KHz, minimum 1 Khz)? 25");
  EXPECT_EQ(trimmed(0, 11), "- Scan Delay Rate(Milliseconds, minimum 100)? 150.5");
  EXPECT_EQ(trimmed(0, 12), "- Mode Letter: L or U(LSB or USB), F(FM), N(FMN)? u");
  EXPECT_EQ(trimmed(0, 14), "* DEFINING SCAN FREQ.S *");
  EXPECT_EQ(trimmed(0, 15), "  Step No.   Freq.");
  // The last entry's number under "Step No." and its frequency under "Freq.".
  EXPECT_EQ(screen().text_at(0, 18, 2, 4), " 81 ");
  EXPECT_EQ(screen().text_at(0, 18, 13, 8), " 146000 ");
  EXPECT_EQ(fm.wire(), "") << "the dialog sends nothing to the radio";
}

TEST_F(RangeSetupTest, StartBoundsAreInclusive) {
  struct Case {
    const char* answer;
    bool accepted;
  };
  for (const Case& c : {Case{"49.9", false}, Case{"50", true}, Case{"1300", true},
                        Case{"1300.5", false}, Case{"-145", false}, Case{"abc", false}}) {
    SCOPED_TRACE(c.answer);
    fresh();
    ASSERT_EQ(run(std::string(c.answer) + "\r"), End::waiting);
    if (c.accepted) {
      EXPECT_EQ(plan.range_start, static_cast<float>(std::stod(c.answer)) * 1000.0f);
      EXPECT_EQ(trimmed(0, 9), "- Stop Frequency(MHz)?");
    } else {
      EXPECT_EQ(trimmed(0, 8), "- Start Frequency(MHz)?") << "the start is asked again";
      EXPECT_EQ(trimmed(0, 9), "");
    }
  }
}

TEST_F(RangeSetupTest, StopBoundsAndEmptyStopAskOnlyTheStopAgain) {
  ASSERT_EQ(run("144\r\r1300.5\r49.9\r"), End::waiting);
  EXPECT_EQ(trimmed(0, 8), "- Start Frequency(MHz)? 144") << "the start is not asked again";
  EXPECT_EQ(trimmed(0, 9), "- Stop Frequency(MHz)?");
  EXPECT_EQ(trimmed(0, 10), "");
}

TEST_F(RangeSetupTest, EmptyStartRewritesTheTitleAndLeavesLaterRowsAlone) {
  locate(9, 1);
  print("row nine");
  locate(12, 1);
  print("row twelve");
  // Spoil the title while the first start question waits; only a rewrite restores it.
  bool spoiled = false;
  fm.on_wait = [&](FakeMachine&) {
    if (spoiled) return;
    spoiled = true;
    Screen& s = screen();
    const int r = s.row(), c = s.col();
    s.locate(3, 2);
    s.print("------------------------");
    s.locate(r, c);
  };
  ASSERT_EQ(run("\r"), End::waiting);
  ASSERT_TRUE(spoiled);
  EXPECT_EQ(trimmed(0, 3), " *** SCAN RANGE SETUP ***");
  EXPECT_EQ(trimmed(0, 8), "- Start Frequency(MHz)?");
  EXPECT_EQ(trimmed(0, 9), "row nine");
  EXPECT_EQ(trimmed(0, 12), "row twelve");
}

TEST_F(RangeSetupTest, StartAboveStopIsExchanged) {
  ASSERT_EQ(run("146\r144\r25\r100\rF\r"), End::returned);
  EXPECT_EQ(plan.range_start, 144000.0f);
  EXPECT_EQ(plan.range_stop, 146000.0f);
  EXPECT_EQ(plan.F[1], 144000.0f);
  EXPECT_EQ(entries_written(), 81);
}

TEST_F(RangeSetupTest, FullRangeShowsMinimum625AndReplacesASmallerStep) {
  ASSERT_EQ(run("50\r1300\r100\r100\rF\r"), End::returned);
  EXPECT_EQ(plan.step, 625.0f);
  // The minimum written at column 43 over the end of the prompt and the answer.
  EXPECT_EQ(screen().text_at(0, 10, 1, 42), "- Step Size Frequency(KHz, minimum 625 Khz");
  EXPECT_EQ(screen().text_at(0, 10, 43, 14), " 625          ");
  EXPECT_EQ(trimmed(0, 10), "- Step Size Frequency(KHz, minimum 625 Khz 625");
  EXPECT_EQ(entries_written(), 2001);
  EXPECT_EQ(plan.F[1], 50000.0f);
  EXPECT_EQ(plan.F[2001], 1300000.0f);
  EXPECT_EQ(range_count(plan.range_start, plan.range_stop, plan.step), 2001.0f);
}

TEST_F(RangeSetupTest, SingleFrequencyRange) {
  ASSERT_EQ(run("145\r145\r5\r100\rN\r"), End::returned);
  EXPECT_EQ(trimmed(0, 10), "- Step Size Frequency(KHz, minimum 1 Khz)? 5");
  EXPECT_EQ(plan.step, 5.0f);
  EXPECT_EQ(plan.mode, "FMN");
  EXPECT_EQ(entries_written(), 1);
  EXPECT_EQ(plan.F[1], 145000.0f);
  EXPECT_EQ(range_count(plan.range_start, plan.range_stop, plan.step), 1.0f);
}

TEST_F(RangeSetupTest, StepAnswers) {
  struct Case {
    const char* answer;
    float step;
    bool replaced;  // by the minimum, written at column 43
  };
  // Range 144000..146000 kHz: minimum 1, and a step must stay below 146000.
  for (const Case& c :
       {Case{"12.7", 12, false}, Case{"145999", 145999, false}, Case{"146000", 1, true},
        Case{"0.5", 1, true}, Case{"", 1, true}, Case{"-25", 1, true}}) {
    SCOPED_TRACE(c.answer);
    fresh();
    ASSERT_EQ(run("144\r146\r" + std::string(c.answer) + "\r100\rL\r"), End::returned);
    EXPECT_EQ(plan.step, c.step);
    if (c.replaced)
      EXPECT_EQ(screen().text_at(0, 10, 43, 12), " 1          ");
    else
      EXPECT_EQ(trimmed(0, 10),
                "- Step Size Frequency(KHz, minimum 1 Khz)? " + std::string(c.answer));
    EXPECT_EQ(entries_written(), static_cast<int>(std::floor(2000 / c.step)) + 1);
  }
}

TEST_F(RangeSetupTest, DelayAnswers) {
  struct Case {
    const char* answer;
    float delay;
  };
  for (const Case& c : {Case{"", 100}, Case{"abc", 100}, Case{"-5", 100}, Case{"50", 100},
                        Case{"99.9", 100}, Case{"100", 100}, Case{"150.5", 150.5f}}) {
    SCOPED_TRACE(c.answer);
    fresh();
    ASSERT_EQ(run("144\r146\r25\r" + std::string(c.answer) + "\rF\r"), End::returned);
    EXPECT_EQ(plan.delay, c.delay);
    if (text_number(c.answer) < 100) {
      EXPECT_EQ(screen().text_at(0, 11, 47, 12), "100         ");
      EXPECT_EQ(trimmed(0, 11), "- Scan Delay Rate(Milliseconds, minimum 100)? 100");
    } else {
      EXPECT_EQ(trimmed(0, 11),
                "- Scan Delay Rate(Milliseconds, minimum 100)? " + std::string(c.answer));
    }
    // The replacement ends its line, so the mode question still stands on row 12.
    EXPECT_EQ(trimmed(0, 12), "- Mode Letter: L or U(LSB or USB), F(FM), N(FMN)? F");
  }
}

TEST_F(RangeSetupTest, ModeLetters) {
  struct Case {
    const char* answers;  // mode answers, each ended by Enter
    const char* mode;
  };
  for (const Case& c :
       {Case{"u\r", "USB"}, Case{"U\r", "USB"}, Case{"n\r", "FMN"}, Case{"l\r", "LSB"},
        Case{"f\r", "FM"}, Case{"fm\rX\r\rL\r", "LSB"}, Case{"usb\rF\r", "FM"}}) {
    SCOPED_TRACE(c.answers);
    fresh();
    ASSERT_EQ(run(std::string("144\r146\r25\r100\r") + c.answers), End::returned);
    EXPECT_EQ(plan.mode, c.mode);
  }
}

TEST_F(RangeSetupTest, CommaAnswerIsRefusedByTheInputLine) {
  ASSERT_EQ(run("144,5\r"), End::waiting);
  EXPECT_EQ(trimmed(0, 8), "- Start Frequency(MHz)? 144,5");
  EXPECT_EQ(trimmed(0, 9), "Redo from start");
  EXPECT_EQ(plan.range_start, kUnset) << "the refused line never reaches the dialog";
}

TEST_F(RangeSetupTest, CommaAnswerThenAGoodOne) {
  ASSERT_EQ(run("144,5\r144\r146\r25\r100\rF\r"), End::returned);
  EXPECT_EQ(plan.range_start, 144000.0f);
  EXPECT_EQ(plan.range_stop, 146000.0f);
}

TEST_F(RangeSetupTest, NumbersASingleCannotHoldAreAskedAgain) {
  // Each 1E40 raises Overflow, which the dialog records; that question comes round again.
  ASSERT_EQ(run("1E40\r144\r1E40\r146\r1E40\r25\r1E40\r200\rF\r"), End::returned);
  EXPECT_EQ(plan.range_start, 144000.0f);
  EXPECT_EQ(plan.range_stop, 146000.0f);
  EXPECT_EQ(plan.step, 25.0f);
  EXPECT_EQ(plan.delay, 200.0f);
  EXPECT_EQ(entries_written(), 81);
  EXPECT_EQ(trimmed(0, 8), "- Start Frequency(MHz)? 144");
  EXPECT_EQ(trimmed(0, 9), "- Stop Frequency(MHz)? 146");
  EXPECT_EQ(trimmed(0, 11), "- Scan Delay Rate(Milliseconds, minimum 100)? 200");
}

TEST_F(RangeSetupTest, EscThenEnterAtAnyQuestionEndsWithCatOffAndTheAnswerUnused) {
  struct Case {
    const char* before;  // answers to the earlier questions
    int row;             // of the question interrupted
    float* unused;       // what its answer would have set
  };
  for (const Case& c : {Case{"", 8, &plan.range_start}, Case{"144\r", 9, &plan.range_stop},
                        Case{"144\r146\r", 10, &plan.step}, Case{"144\r146\r25\r", 11, &plan.delay},
                        Case{"144\r146\r25\r100\r", 12, nullptr}}) {
    SCOPED_TRACE(c.before);
    fresh();
    EXPECT_EQ(run(std::string(c.before) + "1\x1b"
                                          "45\r"),
              End::program_ended);
    EXPECT_EQ(m->wire(), kCatOff);
    EXPECT_FALSE(m->serial_is_open()) << "every channel is closed";
    if (c.unused)
      EXPECT_EQ(*c.unused, kUnset);
    else
      EXPECT_EQ(plan.mode, "145") << "the mode answer is never looked at";
    EXPECT_EQ(plan.F[1], kUnset) << "no table entry is written";
    EXPECT_EQ(trimmed(0, 14), "");
    // The ESC is trapped: it neither shows in nor clears the line being typed.
    EXPECT_NE(trimmed(0, c.row).find("? 145"), std::string::npos) << trimmed(0, c.row);
  }
}

/// Presses ESC once the fill has written a given entry.
class EscDuringFill : public FakeMachine {
 public:
  explicit EscDuringFill(const FrequencyTable& table, int entry) : table_(table), entry_(entry) {}
  std::optional<KeyPress> next_key() override {
    if (!pressed_ && table_[entry_] != kUnset) {
      pressed_ = true;
      return esc();
    }
    return FakeMachine::next_key();
  }

 private:
  const FrequencyTable& table_;
  int entry_;
  bool pressed_ = false;
};

TEST_F(RangeSetupTest, EscDuringTheFillEndsBeforeTheNextEntry) {
  EscDuringFill machine(plan.F, 5);
  start(machine);
  EXPECT_EQ(run("144\r146\r25\r100\rF\r"), End::program_ended);
  EXPECT_EQ(entries_written(), 5);
  EXPECT_EQ(screen().text_at(0, 18, 2, 3), " 5 ");
  EXPECT_EQ(machine.wire(), kCatOff);
}

TEST_F(RangeSetupTest, MinimumStepKeepsEveryRangeWithinTheTable) {
  struct Case {
    const char* start;
    const char* stop;
    float minimum;  // shown and enforced
    int entries;
  };
  for (const Case& c : {
           Case{"50", "1300", 625, 2001},      // the plain minimum already fits
           Case{"145", "145", 1, 1},           //
           Case{"144", "146", 1, 2001},        // span 2000: exactly 2001 at 1 kHz
           Case{"144", "146.001", 2, 1001},    // 2002 at 1 kHz: raised to 2
           Case{"144", "147.999", 2, 2000},    // 3999 at 1 kHz: raised to 2
           Case{"100", "104.002", 3, 1335},    // 2002 at 2 kHz: raised to 3
           Case{"50", "1299.999", 625, 2000},  //
       }) {
    SCOPED_TRACE(std::string(c.start) + " to " + c.stop);
    fresh();
    ASSERT_EQ(run(std::string(c.start) + "\r" + c.stop + "\r1\r100\rF\r"), End::returned);
    EXPECT_EQ(screen().text_at(0, 10, 1, 34), "- Step Size Frequency(KHz, minimum");
    EXPECT_EQ(screen().text_at(0, 10, 35, static_cast<int>(console_number(c.minimum).size())),
              console_number(c.minimum));
    EXPECT_EQ(plan.step, c.minimum);
    EXPECT_EQ(entries_written(), c.entries);
    EXPECT_EQ(range_count(plan.range_start, plan.range_stop, plan.step), c.entries);
    EXPECT_LE(plan.F[c.entries], plan.range_stop);
  }
}

TEST_F(RangeSetupTest, CountMatchesTheEntriesWrittenWhereSingleSumsRound) {
  struct Case {
    const char* start;
    const char* stop;
    const char* step;
  };
  // Starts with a fraction of a kHz lose it as the sums cross 1048576 kHz,
  // where singles step by 1/8 kHz: a floor of span / step would be one short
  // on the first of these, whose last entry rounds down onto the stop.
  for (const Case& c : {Case{"1000.2991", "1299.999", "150"}, Case{"1003.7886", "1299.9965", "153"},
                        Case{"1299.9995", "1300", "1"}, Case{"1048.5761", "1300", "7"},
                        Case{"50.0001", "1299.9999", "625"}, Case{"144.0005", "145.9995", "3"},
                        Case{"1000.0625", "1299.9375", "1000"}, Case{"1100.3", "50.7", "777"}}) {
    SCOPED_TRACE(std::string(c.start) + " to " + c.stop + " at " + c.step);
    fresh();
    ASSERT_EQ(run(std::string(c.start) + "\r" + c.stop + "\r" + c.step + "\r100\rF\r"),
              End::returned);
    const int n = entries_written();
    EXPECT_EQ(range_count(plan.range_start, plan.range_stop, plan.step), n);
    ASSERT_GE(n, 1);
    EXPECT_EQ(plan.F[1], plan.range_start);
    float f = plan.range_start;
    for (int k = 1; k <= n; ++k, f = f + plan.step) ASSERT_EQ(plan.F[k], f) << "entry " << k;
    EXPECT_LE(plan.F[n], plan.range_stop);
    EXPECT_GT(f, plan.range_stop) << "the next sum would pass the stop";
  }
}

TEST(RangeCount, AgreesWithTheSpanForWholeRanges) {
  struct Case {
    float start, stop, step, count;
  };
  for (const Case& c :
       {Case{144000, 146000, 25, 81}, Case{145000, 145000, 1, 1}, Case{144000, 144010, 3, 4},
        Case{50000, 1300000, 625, 2001}, Case{144000, 145999, 2000, 1}}) {
    EXPECT_EQ(range_count(c.start, c.stop, c.step), c.count) << c.start << " " << c.stop;
    EXPECT_EQ(range_count(c.start, c.stop, c.step), floor_of((c.stop - c.start) / c.step) + 1);
  }
}

TEST(RangeCount, NeverPassesTheTable) {
  EXPECT_EQ(range_count(144000, 147999, 1), 2001.0f);
  EXPECT_EQ(range_count(50000, 1300000, 0), 2001.0f) << "a step of 0 still ends";
  EXPECT_EQ(range_count(146000, 144000, 1), 0.0f);
}

}  // namespace
}  // namespace korvel
