/*
 * Drives the ten trapped keys through the fake keyboard and reads back key_command, the shown
 * page, the wire and the ordinary key queue. A key is disabled (its press arrives through
 * inkey()), enabled (its handler runs at the next statement boundary) or held (one press is
 * remembered until the key is enabled). The tests take keys through these states singly and by
 * opening and closing the whole window, and check the order in which remembered presses are
 * served.
 */
#include "control/keys.h"

#include <string>

#include "control/state.h"
#include "platform/channels.h"
#include "platform/keyboard.h"
#include "platform/numbers.h"
#include "platform/pc_keyboard.h"
#include "platform/serial_channel.h"
#include "testing/program_test.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// Starts each test with the keys defined but disabled, so a test has to enable single keys or open
// the window before a press can reach a handler.
class KeysTest : public ProgramTest {
 protected:
  KeysTest() {
    define_trapped_keys();
    max_page = 7;
  }
  /// Presses a key now and lets the program reach a statement boundary.
  void press(KeyPress key) {
    fm.press(key);
    boundary();
  }
};

TEST_F(KeysTest, AllTenStartDisabledAndArriveAsOrdinaryKeys) {
  for (int key = kKeyEsc; key <= kKeyY; ++key) EXPECT_EQ(key_state(key), KeyState::disabled);
  press(FakeMachine::letter('s'));
  press(FakeMachine::page_down());
  EXPECT_EQ(key_command, 0.0f);
  EXPECT_EQ(shown_page, 0.0f);
  EXPECT_EQ(inkey(), "s");
  // The length is given because the text begins with a zero byte; 0x51 is 81, the scan code of
  // PgDn.
  EXPECT_EQ(inkey(), std::string("\0\x51", 2));
}

struct OutputKeyCase {
  char letter;
  int key;
  float code;
  const char* action;
};

TEST_F(KeysTest, OutputKeysSetTheirCommandAndTheCommandNamesItsLetter) {
  const OutputKeyCase cases[] = {{'s', kKeyS, 1, "S"},
                                 {'w', kKeyW, 2, "W"},
                                 {'p', kKeyP, 3, "P"},
                                 {'f', kKeyF, 4, "F"},
                                 {'y', kKeyY, 5, "Y"}};
  for (const OutputKeyCase& c : cases) {
    key_command = 0;
    key_enable(c.key);
    press(FakeMachine::letter(c.letter));
    EXPECT_EQ(key_command, c.code) << c.letter;
    EXPECT_EQ(key_command_action(key_command), c.action) << c.letter;
    // Disabled again so that the next round has only its own key enabled.
    key_disable(c.key);
  }
  EXPECT_EQ(inkey(), "");
  // Commands are compared as floats, so 2.5 does not fall to W's 2.
  for (float none : {0.0f, 6.0f, 2.5f, -1.0f}) EXPECT_EQ(key_command_action(none), "") << none;
}

TEST_F(KeysTest, TheTableDefinesTheKeysAsThePcKeyboardDeliversThem) {
  // A definition that drifts from the keyboard table would never trap its key.
  for (const TrappedKeyDefinition& k : trapped_keys()) {
    KeyPress delivered;
    if (k.letter != 0) {
      // The table keeps capital letters but shift byte 0, so the press to compare is the
      // lower-case one.
      delivered = FakeMachine::letter(static_cast<char32_t>(k.letter - 'A' + 'a'));
    } else if (k.key == kKeyEsc) {
      delivered = FakeMachine::esc();
    } else {
      const CursorKey page = k.handler == next_page ? CursorKey::page_down : CursorKey::page_up;
      // The shift byte is what separates the two PgDn keys, which share scan code 81, and likewise
      // the PgUp pair with 73.
      delivered = k.shift_byte == kShiftExtended ? cursor_key(page) : keypad_key(page);
    }
    EXPECT_EQ(delivered.scan, k.scan_code) << k.key;
    EXPECT_EQ(delivered.shift, k.shift_byte) << k.key;
  }
}

TEST_F(KeysTest, ShiftAndTheLocksKeepALetterOrdinary) {
  open_key_window();
  const KeyPress presses[] = {
      FakeMachine::letter('S'),   // with Shift
      {'S', 31, kShiftCapsLock},  // with Caps Lock on
      {'3', 81, kShiftNumLock},   // keypad PgDn with Num Lock on
      cursor_key(CursorKey::page_down, kModCtrl),
  };
  for (const KeyPress& k : presses) press(k);
  EXPECT_EQ(key_command, 0.0f);
  EXPECT_EQ(shown_page, 0.0f);
  EXPECT_EQ(inkey(), "S");
  EXPECT_EQ(inkey(), "S");
  EXPECT_EQ(inkey(), "3");
  // With Ctrl the key arrives with code 118 in place of 81, outside the definitions.
  EXPECT_EQ(inkey(), chr(0) + chr(118));
}

TEST_F(KeysTest, KeypadAndCursorBlockPageKeysAreSeparateKeys) {
  // Only the keypad keys enabled: the cursor-block presses stay ordinary.
  key_enable(kKeyPgDnPad);
  key_enable(kKeyPgUpPad);
  press(FakeMachine::page_down());
  press(FakeMachine::page_up());
  EXPECT_EQ(shown_page, 0.0f);
  press(FakeMachine::page_down_keypad());
  EXPECT_EQ(shown_page, 1.0f);
  press(FakeMachine::page_up_keypad());
  EXPECT_EQ(shown_page, 0.0f);
  EXPECT_EQ(inkey(), std::string("\0\x51", 2));
  EXPECT_EQ(inkey(), std::string("\0\x49", 2));

  key_disable(kKeyPgDnPad);
  key_disable(kKeyPgUpPad);
  key_enable(kKeyPgDn);
  key_enable(kKeyPgUp);
  press(FakeMachine::page_down_keypad());
  EXPECT_EQ(shown_page, 0.0f);
  press(FakeMachine::page_down());
  EXPECT_EQ(shown_page, 1.0f);
  press(FakeMachine::page_up());
  EXPECT_EQ(shown_page, 0.0f);
}

TEST_F(KeysTest, PgDnCyclesAndLeavesTheActivePage) {
  shown_page = 6;
  select_page(3, 6);
  open_key_window();
  // From 6 the count goes to 7, the last page; then 8 is past max_page and wraps to 0.
  const int expected[] = {7, 0, 1};
  for (int page : expected) {
    press(FakeMachine::page_down());
    EXPECT_EQ(shown_page, static_cast<float>(page));
    EXPECT_EQ(screen().shown_page(), page);
    EXPECT_EQ(screen().active_page(), 3);
  }
}

TEST_F(KeysTest, PgUpOnPageZeroShowsTheLastPage) {
  for (float last : {7.0f, 3.0f}) {
    max_page = last;
    shown_page = 0;
    select_page(0, 0);
    open_key_window();
    press(FakeMachine::page_up());
    EXPECT_EQ(shown_page, last);
    EXPECT_EQ(screen().shown_page(), static_cast<int>(last));
    EXPECT_EQ(screen().active_page(), 0);
    press(FakeMachine::page_up_keypad());
    EXPECT_EQ(shown_page, last - 1);
  }
}

TEST_F(KeysTest, HeldPressesAreServedInKeyOrderWhenTheWindowOpens) {
  struct Case {
    std::string presses;
    float command;
  };
  // Served by key number order (S 16, W 17, P 18, F 23, Y 24), not press order.
  const Case cases[] = {{"sf", 4}, {"fs", 4}, {"yp", 5}, {"pw", 3}, {"w", 2}};
  for (const Case& c : cases) {
    close_key_window();
    key_command = 0;
    for (char ch : c.presses) press(FakeMachine::letter(ch));
    EXPECT_EQ(key_command, 0.0f) << c.presses;
    open_key_window();
    // Each key served overwrites the command, so the highest key number wins: "pw" sets W's 2
    // first and then P's 3.
    EXPECT_EQ(key_command, c.command) << c.presses;
    EXPECT_EQ(inkey(), "") << c.presses;
  }
}

TEST_F(KeysTest, TwoPressesOfAHeldKeyCountOnce) {
  close_key_window();
  press(FakeMachine::page_down());
  press(FakeMachine::page_down());
  open_key_window();
  // One press is remembered for a held key, so two of them move a single page.
  EXPECT_EQ(shown_page, 1.0f);
  EXPECT_EQ(inkey(), "");
}

TEST_F(KeysTest, CloseKeyWindowHoldsAllTen) {
  open_key_window();
  close_key_window();
  for (int key = kKeyEsc; key <= kKeyY; ++key) EXPECT_EQ(key_state(key), KeyState::held) << key;
  press(FakeMachine::letter('s'));
  EXPECT_EQ(key_command, 0.0f);
  EXPECT_EQ(inkey(), "");
}

TEST_F(KeysTest, HeldEscEndsTheProgramWhenTheWindowOpens) {
  open_serial(kCom1Settings);
  select_page(0, 0);
  locate(5, 10);
  print("KEEP");
  close_key_window();
  press(FakeMachine::esc());
  EXPECT_EQ(fm.wire(), "");
  // S was pressed after ESC but is served later in key order, if at all.
  press(FakeMachine::letter('s'));
  // ESC has the lowest number, 15, and quit() throws out of the loop before S, 16, is enabled.
  EXPECT_TRUE(ends([] { open_key_window(); }));
  EXPECT_EQ(fm.wire(), kCatOff);
  EXPECT_EQ(key_command, 0.0f);
  EXPECT_FALSE(fm.serial_is_open());
  EXPECT_EQ(trimmed(0, 5), "         KEEP");
}

TEST_F(KeysTest, QuitSendsCatOffClosesEverythingAndEnds) {
  open_serial(kCom2Settings);
  // An open file beside the serial line lets the checks see that both are closed.
  open_write(kWriteChannel, "OUT.TXT");
  EXPECT_TRUE(ends([] { quit(); }));
  EXPECT_EQ(fm.wire(), kCatOff);
  EXPECT_FALSE(fm.serial_is_open());
  EXPECT_EQ(fm.open_file_count(), 0);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(trimmed(0, r), "") << r;
}

}  // namespace
}  // namespace korvel
