/*
 * Checks which PC key presses the escape decoder delivers for bursts of terminal input. Most tests
 * are tables whose rows go through decode(), which feeds a fresh decoder and then signals the
 * pause, and are compared as text by expect_cases(). decode_then_key() puts a key that curses
 * decoded between the characters and the pause. The tests about split reads and early pauses drive
 * one decoder by hand, because they must choose where the pause falls.
 */
#include "platform/linux/escape_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/pc_keyboard.h"

namespace korvel {
namespace {

// Tells the cursor block from the keypad where both share a scan code: 73 with this bit is PgUp,
// without it keypad 9.
constexpr int kExt = kShiftExtended;
const KeyPress kEscKey{27, 1, 0};

/// Feeds the characters as one burst of input, then the pause after it.
std::deque<KeyPress> decode(const std::u32string& input) {
  // A new decoder for each call, so that no row starts inside the sequence of the row before.
  EscapeDecoder d;
  std::deque<KeyPress> out;
  for (char32_t c : input) d.character(c, out);
  // An ESC at the end of the input comes out only here; until the pause it could still begin a
  // sequence or an Alt key.
  d.end_of_input(out);
  EXPECT_FALSE(d.pending());
  return out;
}

// Text makes a failed comparison readable: Enter becomes "{13,28,0}". Character, scan code and
// shift byte are compared; the unicode field takes no part.
std::string describe(const std::deque<KeyPress>& keys) {
  std::string s;
  for (const KeyPress& k : keys)
    s += "{" + std::to_string(k.ch) + "," + std::to_string(k.scan) + "," + std::to_string(k.shift) +
         "}";
  return s;
}

struct SequenceCase {
  const char* what;
  std::u32string input;
  std::vector<KeyPress> want;
};

void expect_cases(const std::vector<SequenceCase>& cases) {
  for (const SequenceCase& c : cases) {
    const std::deque<KeyPress> got = decode(c.input);
    const std::deque<KeyPress> want(c.want.begin(), c.want.end());
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    EXPECT_EQ(describe(got), describe(want)) << c.what;
  }
}

// Terminals disagree on the sequence but must agree on the key: ESC [1~, ESC [7~, ESC [H and ESC
// OH all give Home, scan code 71. Neither numbering is even: F5 is 15 but F6 is 17, and the scan
// codes jump from 68 for F10 to 133 for F11.
TEST(EscapeDecoder, TheKeysOfXtermVt220LinuxAndTmux) {
  expect_cases({
      {"Home, tmux and vt220", U"\x1b[1~", {{0, 71, kExt}}},
      {"End, tmux and vt220", U"\x1b[4~", {{0, 79, kExt}}},
      {"Home, rxvt", U"\x1b[7~", {{0, 71, kExt}}},
      {"End, rxvt", U"\x1b[8~", {{0, 79, kExt}}},
      {"Home, xterm normal mode", U"\x1b[H", {{0, 71, kExt}}},
      {"End, xterm normal mode", U"\x1b[F", {{0, 79, kExt}}},
      {"Home, xterm application mode", U"\x1bOH", {{0, 71, kExt}}},
      {"End, xterm application mode", U"\x1bOF", {{0, 79, kExt}}},
      {"Insert", U"\x1b[2~", {{0, 82, kExt}}},
      {"Delete", U"\x1b[3~", {{0, 83, kExt}}},
      {"PgUp", U"\x1b[5~", {{0, 73, kExt}}},
      {"PgDn", U"\x1b[6~", {{0, 81, kExt}}},
      {"Up, normal mode", U"\x1b[A", {{0, 72, kExt}}},
      {"Up, application mode", U"\x1bOA", {{0, 72, kExt}}},
      {"F1, xterm", U"\x1bOP", {{0, 59, 0}}},
      {"F4, xterm", U"\x1bOS", {{0, 62, 0}}},
      {"F1, vt220 old xterm", U"\x1b[11~", {{0, 59, 0}}},
      {"F5", U"\x1b[15~", {{0, 63, 0}}},
      {"F6", U"\x1b[17~", {{0, 64, 0}}},
      {"F10", U"\x1b[21~", {{0, 68, 0}}},
      {"F11", U"\x1b[23~", {{0, 133, 0}}},
      {"F12", U"\x1b[24~", {{0, 134, 0}}},
      {"F1, Linux console", U"\x1b[[A", {{0, 59, 0}}},
      {"F5, Linux console", U"\x1b[[E", {{0, 63, 0}}},
      {"Shift-F3, Linux console F13", U"\x1b[25~", {{0, 86, kShiftLeft}}},
      {"keypad 5, Linux console", U"\x1b[G", {{0, 76, 0}}},
      {"Shift-Tab", U"\x1b[Z", {{0, 15, kShiftLeft}}},
  });
}

// The second parameter is 1 plus a sum of bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta. So 5 is Ctrl and 9
// is Meta. A modifier may change the scan code as well as the shift byte: Up is 72 with or without
// Shift but 152 with Alt, and F1 goes from 59 to 84 with Shift.
TEST(EscapeDecoder, ModifiersFromTheSecondParameter) {
  expect_cases({
      {"Shift-Up", U"\x1b[1;2A", {{0, 72, kExt | kShiftLeft}}},
      {"Ctrl-Left", U"\x1b[1;5D", {{0, 115, kExt | kShiftCtrl}}},
      {"Alt-Right", U"\x1b[1;3C", {{0, 157, kExt | kShiftAlt}}},
      {"Meta counts as Alt", U"\x1b[1;9C", {{0, 157, kExt | kShiftAlt}}},
      {"Ctrl-PgDn", U"\x1b[6;5~", {{0, 118, kExt | kShiftCtrl}}},
      {"Shift-PgUp", U"\x1b[5;2~", {{0, 73, kExt | kShiftLeft}}},
      {"Shift-F1", U"\x1b[1;2P", {{0, 84, kShiftLeft}}},
      {"Ctrl-F5", U"\x1b[15;5~", {{0, 98, kShiftCtrl}}},
      {"Shift-F1, old SS3 form", U"\x1bO2P", {{0, 84, kShiftLeft}}},
      {"ESC before a sequence is Alt", U"\x1b\x1b[A", {{0, 152, kExt | kShiftAlt}}},
      {"ESC before PgUp is Alt, PuTTY", U"\x1b\x1b[5~", {{0, 153, kExt | kShiftAlt}}},
      {"ESC before F1 is Alt, rxvt", U"\x1b\x1bOP", {{0, 104, kShiftAlt}}},
  });
}

// These presses lack the extended bit, unlike the cursor block's. Case matters in the final
// letter: ESC OM is Enter, ESC Om is minus, and both carry a character code.
TEST(EscapeDecoder, TheKeypadInApplicationModeWithNumLockOff) {
  expect_cases({
      {"keypad 3", U"\x1bOs", {{0, 81, 0}}},
      {"keypad 9", U"\x1bOy", {{0, 73, 0}}},
      {"keypad 0", U"\x1bOp", {{0, 82, 0}}},
      {"keypad .", U"\x1bOn", {{0, 83, 0}}},
      {"keypad Enter", U"\x1bOM", {{13, 28, 0}}},
      {"keypad -", U"\x1bOm", {{'-', 12, 0}}},
  });
}

// An Alt press has character code 0, so s and S give the same press. [ and O may open a sequence,
// so Alt-[ and Alt-O are settled only by the pause. The Alt-1 literal is split in two because the
// compiler would otherwise read the 1 as a further hex digit of \x1b.
TEST(EscapeDecoder, OnlyALoneEscIsTheEscKey) {
  expect_cases({
      {"ESC alone", U"\x1b", {kEscKey}},
      {"ESC twice", U"\x1b\x1b", {kEscKey, kEscKey}},
      {"ESC then Enter", U"\x1b\r", {kEscKey, {13, 28, 0}}},
      {"ESC then Backspace", U"\x1b\x7f", {kEscKey, {8, 14, 0}}},
      {"Alt-s", U"\x1bs", {{0, 31, kShiftAlt}}},
      {"Alt-S", U"\x1bS", {{0, 31, kShiftAlt}}},
      {"Alt-1",
       U"\x1b"
       U"1",
       {{0, 120, kShiftAlt}}},
      {"Alt-.", U"\x1b.", {{0, 52, kShiftAlt}}},
      {"Alt-space", U"\x1b ", {{0, 57, kShiftAlt}}},
      {"ESC [ then a pause: Alt-[", U"\x1b[", {{0, 26, kShiftAlt}}},
      {"ESC O then a pause: Alt-O", U"\x1bO", {{0, 24, kShiftAlt}}},
      {"an unknown key between letters", U"a\x1b[4~c", {{'a', 30, 0}, {0, 79, kExt}, {'c', 46, 0}}},
  });
}

// The character that cuts a sequence short is not swallowed: ESC [1 and Enter give the unknown
// key, then Enter. An overlong sequence is still consumed up to its final byte, so only the x
// after the ~ is typed text.
TEST(EscapeDecoder, ASequenceThatNamesNoKeyIsOneKeyWithoutACharacter) {
  expect_cases({
      {"an unused number", U"\x1b[99~", {kUnknownKey}},
      {"a private form", U"\x1b[?1;2c", {kUnknownKey}},
      {"an SGR mouse report", U"\x1b[<0;12;5M", {kUnknownKey}},
      {"intermediates", U"\x1b[1 q", {kUnknownKey}},
      {"an unused SS3 letter", U"\x1bOz", {kUnknownKey}},
      {"cut short by the pause", U"\x1b[15", {kUnknownKey}},
      {"cut short by Enter", U"\x1b[1\r", {kUnknownKey, {13, 28, 0}}},
      {"cut short by ESC", U"\x1b[1\x1b", {kUnknownKey, kEscKey}},
      {"overlong", U"\x1b[" + std::u32string(200, U'1') + U"~x", {kUnknownKey, {'x', 45, 0}}},
      {"an unused Linux console letter", U"\x1b[[Z", {kUnknownKey}},
  });
  // Whatever the parameters and the final byte, a complete CSI sequence is one
  // press without a character code: never ESC, never typed text.
  for (char32_t f = 0x40; f <= 0x7E; ++f) {
    for (const std::u32string params : {U"", U"1", U"1;2", U"?25", U"3;5;7", U";;", U"0"}) {
      // After parameters, [ is a final byte like the others, so only the empty case is skipped.
      if (f == '[' && params.empty()) continue;  // the Linux console's prefix
      const auto got = decode(U"\x1b[" + params + f);
      // Must stop the test on failure, since the next line reads got[0].
      ASSERT_EQ(got.size(), 1u) << static_cast<char>(f);
      EXPECT_EQ(got[0].ch, 0) << static_cast<char>(f);
    }
  }
}

// The end of a read is not a pause: end_of_input() is called only after both halves, so 1 and 5
// join to 15, which is F5.
TEST(EscapeDecoder, ASequenceSplitAcrossReadsIsStillOneKey) {
  EscapeDecoder d;
  std::deque<KeyPress> out;
  for (char32_t c : std::u32string_view(U"\x1b[1")) d.character(c, out);
  EXPECT_TRUE(d.in_sequence());
  for (char32_t c : std::u32string_view(U"5~")) d.character(c, out);
  d.end_of_input(out);
  EXPECT_EQ(describe(out), describe({{0, 63, 0}}));
}

/// Feeds the characters, then a key that curses decoded, in one burst of input.
std::deque<KeyPress> decode_then_key(const std::u32string& before, const KeyPress& k) {
  EscapeDecoder d;
  std::deque<KeyPress> out;
  for (char32_t c : before) d.character(c, out);
  // No pause before the key, so an ESC still waiting turns it into its Alt form.
  d.key(k, out);
  d.end_of_input(out);
  EXPECT_FALSE(d.pending());
  return out;
}

// Shift survives the added Alt, as Shift-Home shows. A key with no Alt form becomes one unknown
// press, while Enter and Backspace stay separate keys after the ESC. With two ESCs before a
// decoded PgUp the first is the ESC key and the second makes the Alt.
TEST(EscapeDecoder, AKeyThatCursesDecodedEndsWhatWasPending) {
  struct Case {
    const char* what;
    std::u32string before;
    KeyPress key;
    std::vector<KeyPress> want;
  };
  // PuTTY and rxvt send Alt with a key as ESC, then the key's sequence, which
  // curses decodes when the terminal's description lists it.
  const Case cases[] = {
      {"ESC then PgUp is Alt-PgUp", U"\x1b", {0, 73, kExt}, {{0, 153, kExt | kShiftAlt}}},
      {"ESC then Up is Alt-Up", U"\x1b", {0, 72, kExt}, {{0, 152, kExt | kShiftAlt}}},
      {"ESC then Shift-Home",
       U"\x1b",
       {0, 71, kExt | kShiftLeft},
       {{0, 151, kExt | kShiftAlt | kShiftLeft}}},
      {"ESC then F5 is Alt-F5", U"\x1b", {0, 63, 0}, {{0, 108, kShiftAlt}}},
      {"ESC then F12 is Alt-F12", U"\x1b", {0, 134, 0}, {{0, 140, kShiftAlt}}},
      {"ESC then keypad 9: no Alt form", U"\x1b", {0, 73, 0}, {kUnknownKey}},
      {"ESC then Shift-Tab: no Alt form", U"\x1b", {0, 15, kShiftLeft}, {kUnknownKey}},
      {"ESC ESC then PgUp", U"\x1b\x1b", {0, 73, kExt}, {kEscKey, {0, 153, kExt | kShiftAlt}}},
      {"ESC then Enter: two keys", U"\x1b", {13, 28, 0}, {kEscKey, {13, 28, 0}}},
      {"ESC then Backspace: two keys", U"\x1b", {8, 14, 0}, {kEscKey, {8, 14, 0}}},
      {"a sequence cut short", U"\x1b[1", {0, 72, kExt}, {kUnknownKey, {0, 72, kExt}}},
      {"a letter, then the key", U"a", {0, 72, kExt}, {{'a', 30, 0}, {0, 72, kExt}}},
  };
  for (const Case& c : cases) {
    const std::deque<KeyPress> want(c.want.begin(), c.want.end());
    EXPECT_EQ(describe(decode_then_key(c.before, c.key)), describe(want)) << c.what;
  }
}

// One decoder throughout, to show that the pause leaves no Alt behind: PgUp keeps scan code 73
// instead of 153, and s keeps its character.
TEST(EscapeDecoder, AnEscBeforeAPauseStaysTheEscKeyWhateverFollowsLater) {
  EscapeDecoder d;
  std::deque<KeyPress> out;
  d.character(27, out);
  d.end_of_input(out);
  d.key({0, 73, kExt}, out);
  d.character('s', out);
  d.end_of_input(out);
  EXPECT_EQ(describe(out), describe({kEscKey, {0, 73, kExt}, {'s', 31, 0}}));
}

}  // namespace
}  // namespace korvel
