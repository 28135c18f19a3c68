/*
 * Checks key trapping, the keyboard stream and the console's input lines with key presses scripted
 * on a fake machine. Its clock moves only as the code waits, so a press set for a later time
 * arrives at an exact moment without real delay. In the trapping fixture each handler adds its key
 * number to `served`, which shows what ran and in which order. The input line fixture builds on
 * that one, so trapped keys can be mixed with typed text. The closing tests check the fake machine
 * itself.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_input.h"
#include "platform/numbers.h"
#include "testing/program_test.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// Numbers of trapped keys, within 15..26; the scan codes are given separately in the constructor.
constexpr int kEsc = 15, kS = 16, kF = 23, kPgDn = 20;

class KeyboardTest : public ProgramTest {
 protected:
  // define_key() leaves the state alone, so these keys stay disabled until a test enables or holds
  // them.
  KeyboardTest() {
    define_key(kEsc, 0, 1);
    define_key(kS, 0, 31);
    define_key(kF, 0, 33);
    define_key(kPgDn, 128, 81);
    for (int k : {kEsc, kS, kF, kPgDn}) set_key_handler(k, [this, k] { served.push_back(k); });
  }
  std::vector<int> served;
};

// classify() passes over disabled keys even when the scan code matches, so the press falls through
// to the stream.
TEST_F(KeyboardTest, DisabledKeyIsAnOrdinaryKey) {
  fm.press(FakeMachine::letter('s'));
  boundary();
  EXPECT_TRUE(served.empty());
  EXPECT_EQ(inkey(), "s");
  EXPECT_EQ(inkey(), "");
}

// collect_keys() only marks the press as pending and queues the key; the handler waits for
// deliver(), which boundary() calls. The empty inkey() shows that the press had already left the
// stream.
TEST_F(KeyboardTest, EnabledKeyRunsOnlyAtABoundaryAndLeavesTheStream) {
  key_enable(kS);
  fm.press(FakeMachine::letter('s'));
  collect_keys();
  EXPECT_TRUE(served.empty()) << "a handler ran outside a statement boundary";
  EXPECT_EQ(inkey(), "");
  boundary();
  EXPECT_EQ(served, std::vector<int>{kS});
}

// A capital S has the scan code of kS but another shift state, so it does not match and stays an
// ordinary key.
TEST_F(KeyboardTest, ShiftStateMustMatchTheDefinition) {
  key_enable(kS);
  fm.press(FakeMachine::letter('S'));  // with Shift
  fm.press({0, 81, 0});                // keypad PgDn: shift byte 0, not the cursor block's 128
  boundary();
  EXPECT_TRUE(served.empty());
  EXPECT_EQ(inkey(), "S");
  // A press without a character code comes back as one string of two characters, a zero and the
  // scan code.
  EXPECT_EQ(inkey(), chr(0) + chr(81));
}

// The second press finds the key already pending and is discarded: it is neither counted nor
// passed to the stream.
TEST_F(KeyboardTest, HeldKeyRemembersOnePressUntilEnabled) {
  key_hold(kS);
  fm.press(FakeMachine::letter('s'));
  fm.press(FakeMachine::letter('s'));
  boundary();
  EXPECT_TRUE(served.empty());
  EXPECT_EQ(inkey(), "") << "a held key's press must leave the stream";
  key_enable(kS);
  boundary();
  // A second boundary would serve any press still remembered.
  boundary();
  EXPECT_EQ(served, std::vector<int>{kS}) << "two presses while held count once";
}

// F is pressed first, but a held press is queued only when its key is enabled, so S is served
// first.
TEST_F(KeyboardTest, RememberedPressesAreServedInTheOrderKeysAreEnabled) {
  for (int k : {kEsc, kS, kF}) key_hold(k);
  fm.press(FakeMachine::letter('f'));
  fm.press(FakeMachine::letter('s'));
  collect_keys();
  for (int k : {kS, kF}) {
    key_enable(k);
    boundary();
  }
  EXPECT_EQ(served, (std::vector<int>{kS, kF}));
}

// With both keys already enabled, each press is queued as it is collected, so arrival order
// decides.
TEST_F(KeyboardTest, EnabledPressesAreServedInArrivalOrder) {
  key_enable(kS);
  key_enable(kF);
  fm.press(FakeMachine::letter('f'));
  fm.press(FakeMachine::letter('s'));
  boundary();
  EXPECT_EQ(served, (std::vector<int>{kF, kS}));
}

// key_disable() clears the pending mark, so enabling the key again finds nothing to queue.
TEST_F(KeyboardTest, DisablingForgetsARememberedPress) {
  key_hold(kS);
  fm.press(FakeMachine::letter('s'));
  collect_keys();
  key_disable(kS);
  key_enable(kS);
  boundary();
  EXPECT_TRUE(served.empty());
}

// The inner boundary() collects the second press but cannot deliver it, because a delivery is
// already under way. When the handler returns, its key is queued again and the outer loop runs it,
// giving two runs from one outer boundary.
TEST_F(KeyboardTest, AHandlersOwnKeyIsHeldWhileItRuns) {
  int runs = 0;
  key_enable(kS);
  set_key_handler(kS, [&] {
    ++runs;
    if (runs == 1) {
      fm.press(FakeMachine::letter('s'));
      boundary();  // inside the handler: the press is remembered, not run again
      EXPECT_EQ(runs, 1);
    }
  });
  fm.press(FakeMachine::letter('s'));
  boundary();
  EXPECT_EQ(runs, 2) << "the press made while the handler ran is delivered after it";
}

// The action here merely counts; check_interrupt() itself then ends the program. The taken mark
// stays set, so the later boundary passes without a second action.
TEST_F(KeyboardTest, ATerminationSignalTakesTheInterruptActionOnce) {
  int actions = 0;
  set_interrupt_action([&] { ++actions; });
  fm.signal();
  EXPECT_TRUE(ends([] { boundary(); }));
  EXPECT_EQ(actions, 1);
  EXPECT_NO_THROW(boundary());
}

TEST_F(KeyboardTest, WaitForKeyTakesAnExtendedKeyAsOneKey) {
  fm.press_at(2.0, FakeMachine::page_up());
  fm.press_at(3.0, FakeMachine::letter('x'));
  EXPECT_EQ(wait_for_key(), chr(0) + chr(73));
  // The clock stands at the first press, so the wait ended there and left the "x" for the next
  // call.
  EXPECT_DOUBLE_EQ(fm.now(), 2.0);
  EXPECT_EQ(wait_for_key(), "x");
}

// The unary plus turns both lambdas into function pointers; otherwise the braced list would hold
// two different types and would not compile.
TEST_F(KeyboardTest, KeyWaitsEndWhenTheKeyboardGoesAway) {
  // The terminal hangs up while a wait for a key runs (SIGHUP ignored): no key can come.
  for (auto wait : {+[] { wait_for_any_key(); }, +[] { wait_for_key(); }}) {
    power_on(fm);
    fm.keyboard = true;
    const double start = fm.now();
    // The keyboard goes away 5 seconds into the wait. A loop that checks for it between short
    // idles ends well before the limit of 10.
    fm.on_wait = [start](FakeMachine& m) {
      if (m.now() >= start + 5) m.keyboard = false;
    };
    wait();
    EXPECT_LT(fm.now(), start + 10);
  }
}

// The final wait takes presses straight from the machine, past classify(), so enabled, held and
// disabled keys all end it alike.
TEST_F(KeyboardTest, ThePlatformReportEndsOnAnyKeyAndRunsNoHandler) {
  struct Case {
    KeyPress key;
    void (*state)(int);
  } cases[] = {
      {FakeMachine::esc(), key_enable},  // trapped and live: still just "any key"
      {FakeMachine::letter('s'), key_hold},
      {FakeMachine::letter('x'), key_disable},
  };
  for (const Case& c : cases) {
    c.state(kEsc);
    c.state(kS);
    const double pressed_at = fm.now() + 2.0;
    fm.press_at(pressed_at, c.key);
    screen().reset();
    EXPECT_TRUE(ends([] { platform_report(kDeviceIoError); }));
    // Equal times show that this very press ended the wait.
    EXPECT_DOUBLE_EQ(fm.now(), pressed_at);
    EXPECT_TRUE(served.empty());
    EXPECT_EQ(trimmed(0, 1), "Device I/O error");
    EXPECT_EQ(trimmed(0, 2), "Hit any key to return to system");
  }
}

class InputLineTest : public KeyboardTest {
 protected:
  // The keys are scheduled first, because input_line() does not return until the line is finished.
  // `qm` chooses whether "? " follows the prompt.
  std::string ask(std::string_view typed, std::string_view prompt = "- Start", bool qm = true) {
    fm.type_at(0.1, typed);
    std::string answer = "unchanged";
    input_line(prompt, qm, answer);
    return answer;
  }
};

// Blanks around an answer are dropped unless quotes enclose them, and a missing closing quote is
// accepted. Backspaces on an empty line do nothing: "x", three backspaces and "y" give "y".
TEST_F(InputLineTest, AnswersAsTheConsoleTakesThem) {
  struct Case {
    const char* typed;
    const char* answer;
  } cases[] = {
      {"145.01\r", "145.01"},
      {"   12  \r", "12"},
      {"\"  a, b \"\r", "  a, b "},
      {"ab\bc\r", "ac"},
      {"\r", ""},
      {"x\b\b\by\r", "y"},
      {"\"unclosed\r", "unclosed"},
  };
  for (const Case& c : cases) {
    screen().reset();
    EXPECT_EQ(ask(c.typed), c.answer) << "typed: " << c.typed;
  }
}

TEST_F(InputLineTest, ShowsPromptQuestionMarkAndEchoThenEndsTheLine) {
  screen().locate(8, 1);
  EXPECT_EQ(ask("150\r", "- Delay"), "150");
  EXPECT_EQ(trimmed(0, 8), "- Delay? 150");
  EXPECT_EQ(screen().row(), 9);
  EXPECT_EQ(screen().col(), 1);
  screen().locate(10, 1);
  EXPECT_EQ(ask("7\r", "Khz)", false), "7");
  EXPECT_EQ(trimmed(0, 10), "Khz)7");
}

// Backspace must clear the screen as well as the answer. The empty prompt still gets its question
// mark.
TEST_F(InputLineTest, BackspaceErasesTheEchoedCharacter) {
  screen().locate(5, 1);
  ask("abc\b\b\r", "");
  EXPECT_EQ(trimmed(0, 5), "? a");
}

// The unquoted comma makes two items for one variable, so the whole line is refused and the prompt
// appears again below the message.
TEST_F(InputLineTest, MoreItemsThanVariablesIsRedoneFromStart) {
  screen().locate(3, 1);
  fm.type_at(0.1, "1,2\r");
  fm.type_at(1.0, "3\r");
  std::string answer;
  input_line("- Stop", true, answer);
  EXPECT_EQ(answer, "3");
  EXPECT_EQ(trimmed(0, 3), "- Stop? 1,2");
  EXPECT_EQ(trimmed(0, 4), "Redo from start");
  EXPECT_EQ(trimmed(0, 5), "- Stop? 3");
}

// ESC arrives between "1" and "45" but is trapped, so the answer is 145. Row 9 is where the cursor
// stands once Enter has ended the line on row 8.
TEST_F(InputLineTest, TrappedKeyIsKeptOutOfTheLineAndServedAfterEnter) {
  key_enable(kEsc);
  int row_when_served = 0;
  set_key_handler(kEsc, [&] { row_when_served = screen().row(); });
  screen().locate(8, 1);
  fm.type_at(0.1, "1");
  fm.press_at(0.2, FakeMachine::esc());
  fm.type_at(0.3, "45\r");
  std::string answer;
  input_line("- Start", true, answer);
  EXPECT_EQ(answer, "145");
  EXPECT_EQ(row_when_served, 9) << "the handler must run after Enter, not while typing";
}

// Unlike input_line(), line_input() keeps blanks, commas and quotes. The trailing blank can be
// checked only in the answer, since trimmed() cuts it from the screen text.
TEST_F(InputLineTest, WholeLineInputKeepsTheLineExactly) {
  screen().locate(24, 1);
  fm.type_at(0.1, "  a,\"b\" \r");
  std::string answer;
  line_input("- enter filename: ", answer);
  EXPECT_EQ(answer, "  a,\"b\" ");
  EXPECT_EQ(trimmed(0, 23), "- enter filename:   a,\"b\"") << "row 24 scrolled up by the line end";
}

// The answer keeps the UTF-8 bytes, while the screen shows one PC byte per character: é becomes
// \x82, and €, which has none, becomes "?". The last literal is split because "\x1ba" would be
// read as a single hex escape.
TEST_F(InputLineTest, ALineBeyondAsciiKeepsTheTypedTextAndEchoesPcBytes) {
  struct Case {
    const char* typed;
    const char* answer;
    const char* echo;
  } cases[] = {
      {"\xC3\xA9\xE2\x82\xAC.txt\r", "\xC3\xA9\xE2\x82\xAC.txt", "\x82?.txt"},
      // Backspace takes the whole character (€ is three bytes), ESC the whole line.
      {"\xC3\xA9\xE2\x82\xACx\b\b.txt\r", "\xC3\xA9.txt", "\x82.txt"},
      {"\xC3\xBC\xE2\x82\xAC\x1b"
       "a\r",
       "a", "a"},
  };
  for (const Case& c : cases) {
    screen().reset();
    screen().locate(24, 1);
    // The clock runs on from case to case, so each line is timed from now.
    fm.type_at(fm.now() + 0.1, c.typed);
    std::string answer;
    line_input("", answer);
    EXPECT_EQ(answer, c.answer) << c.typed;
    EXPECT_EQ(trimmed(0, 23), c.echo) << c.typed;
  }
}

TEST_F(InputLineTest, AHangUpEndsAWholeLineAsAnEmptyLineButEndsAnInputLine) {
  // The terminal goes away after "abc" has been typed, before Enter.
  auto hang_up_at = [this](double t) {
    fm.on_wait = [t](FakeMachine& m) {
      if (m.now() >= t) m.keyboard = false;
    };
  };
  fm.type_at(0.1, "abc");
  hang_up_at(0.5);
  std::string answer = "unchanged";
  line_input("- enter filename: ", answer);
  EXPECT_EQ(answer, "");

  fm.keyboard = true;
  fm.type_at(fm.now() + 0.1, "145");
  // Replaces the earlier hook, whose time has passed and which would take the keyboard away at the
  // next wait.
  hang_up_at(fm.now() + 0.5);
  EXPECT_TRUE(ends([] {
    std::string a;
    input_line("- Start", true, a);
  })) << "a dialog that no key can answer ends the program";
}

// From column 75, "abcdef" fills the row up to column 80 and "gh" goes to row 4. Three backspaces
// erase h, g and then f, back across the row border, leaving "abcde" and a blank in column 80.
TEST_F(InputLineTest, EchoPastTheLastColumnWrapsAndBackspaceFollows) {
  screen().locate(3, 75);
  fm.type_at(0.1, "abcdefgh\b\b\b\r");
  std::string answer;
  line_input("", answer);
  EXPECT_EQ(answer, "abcde");
  EXPECT_EQ(screen().text_at(0, 3, 75, 6), "abcde ");
  EXPECT_EQ(trimmed(0, 4), "");
}

// now() counts from 0 at the start, while the clock starts at 23:59:59.5. The first wait stops
// early at the press; the second runs its full second to 1.25, which puts the clock at 0.75 past
// midnight.
TEST(FakeMachineTest, WaitMovesTheClockToTheNextEventOrTheEnd) {
  FakeMachine m(23 * 3600 + 59 * 60 + 59.5);
  m.press_at(0.25, FakeMachine::esc());
  m.wait(1.0);
  EXPECT_DOUBLE_EQ(m.now(), 0.25);
  ASSERT_TRUE(m.next_key().has_value());
  m.wait(1.0);
  EXPECT_DOUBLE_EQ(m.now(), 1.25);
  EXPECT_NEAR(m.clock_seconds(), 0.75, 1e-9) << "the clock wraps at midnight";
  EXPECT_EQ(m.time_of_day(), "00:00:00");
  m.set_time_limit(2.0);
  EXPECT_THROW(m.wait(5.0), FakeMachine::TimeLimit);
}

// The disk takes 4 bytes in all: "abc" uses 3, so only the "d" of "def" fits. The write reports a
// full disk, yet that byte stays in the file.
TEST(FakeMachineTest, DiskAndPrinterFaults) {
  FakeMachine m;
  int h = 0;
  m.disk_full_after(4);
  ASSERT_EQ(m.file_open_write("a.txt", h), 0);
  EXPECT_EQ(m.file_write(h, "abc"), 0);
  EXPECT_EQ(m.file_write(h, "def"), kDiskFull);
  EXPECT_EQ(m.files["a.txt"], "abcd");
  m.fail_open("b.txt", kPathNotFound);
  EXPECT_EQ(m.file_open_write("b.txt", h), kPathNotFound);
  EXPECT_EQ(m.file_open_read("missing", h), kFileNotFound);
  m.printer_fail_after(0, kOutOfPaper);
  EXPECT_EQ(m.printer_write("x"), kOutOfPaper);
  EXPECT_EQ(m.printout, "");
}

}  // namespace
}  // namespace korvel
