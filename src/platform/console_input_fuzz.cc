// Feeds arbitrary key presses to the console input line and the whole-line
// input on the fake machine. Whatever is typed, the whole-line input comes
// back with exactly the text a model of the editing keys gives (Backspace one
// character, ESC the line, at most 255 characters, UTF-8 as typed, empty when
// the keyboard goes away before Enter); the input
// line comes back with one item of at most that length, or ends the program
// once no key is left; the cursor stays on the screen; anything else aborts.
//
// Input: byte 0 chooses the routine (bit 0) and the cursor's row (the rest);
// then one press a byte: below 0x80 the key of that ASCII code (Enter,
// Backspace and ESC included); 0x80..0xBF a key without a character code or a
// character beyond ASCII from a small table; 0xC0..0xFF any PC byte 0x80..0xBF
// with scan code 0.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_input.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/fake/fake_machine.h"
#include "platform/pc.h"
#include "platform/pc_keyboard.h"

namespace korvel {
namespace {

constexpr std::size_t kLongestLine = 255;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "console input invariant broken: %s\n", what);
  std::abort();
}

KeyPress press_of(uint8_t b) {
  if (b < 0x80) {
    if (const auto k = character_key(b)) return *k;
    return kUnknownKey;
  }
  if (b >= 0xC0) return KeyPress{0x80 + (b - 0xC0), 0, 0};
  static const char32_t kCharacters[] = {0xE9, 0x20AC, 0xFC, 0x4E2D, 0x2550, 0x1F4FB, 0xB7, 0xFFFD};
  const int n = b - 0x80;
  if (n < 8) return *character_key(kCharacters[n]);
  if (n < 19) return cursor_key(static_cast<CursorKey>(n - 8), (n & 3) == 0 ? kModCtrl : 0);
  if (n < 31) return function_key(n - 18);
  if (n < 42) return keypad_key(static_cast<CursorKey>(n - 31));
  return kUnknownKey;
}

/// What the typed line holds after these presses, up to the first Enter; an
/// empty line without one (the keyboard went away, as a hang-up ends a line).
std::string model_line(const std::vector<KeyPress>& presses) {
  std::vector<std::string> chars;
  bool entered = false;
  for (const KeyPress& k : presses) {
    const bool typed = k.unicode != 0 || (k.ch >= 32 && k.ch != 127);
    if (!typed && k.ch == 13) {
      entered = true;
      break;
    }
    if (!typed && k.ch == 8) {
      if (!chars.empty()) chars.pop_back();
    } else if (!typed && k.ch == 27) {
      chars.clear();
    } else if (typed && chars.size() < kLongestLine) {
      chars.push_back(
          utf8(k.unicode != 0 ? k.unicode : cp437_to_unicode(static_cast<uint8_t>(k.ch))));
    }
  }
  std::string line;
  for (const std::string& c : chars) line += c;
  return entered ? line : "";
}

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvel;
  if (size == 0) return 0;
  FakeMachine fm;
  fm.set_time_limit(3600);
  power_on(fm);
  const bool whole_line = data[0] & 1;
  screen().locate(1 + (data[0] >> 1) % 25, 1);
  std::vector<KeyPress> presses;
  for (size_t i = 1; i < size; ++i) presses.push_back(press_of(data[i]));
  double t = 0.01;
  for (const KeyPress& k : presses) fm.press_at(t += 0.01, k);
  // Once every key is typed the keyboard goes away (a hang-up).
  const double last = t;
  fm.on_wait = [last](FakeMachine& m) {
    if (m.now() > last) m.keyboard = false;
  };

  std::string answer = "unchanged";
  bool ended = false;
  try {
    if (whole_line) {
      line_input("- enter filename: ", answer);
    } else {
      input_line("- Start Frequency(MHz)", true, answer);
    }
  } catch (const ProgramEnd&) {
    ended = true;
  } catch (const FakeMachine::TimeLimit&) {
    check(false, "the input came back once no key was left");
  }
  check(screen().row() >= 1 && screen().row() <= 25, "cursor row on the screen");
  check(screen().col() >= 1 && screen().col() <= 80, "cursor column on the screen");
  if (whole_line) {
    check(!ended, "a whole-line input never ends the program");
    check(answer == model_line(presses), "the whole line as typed and edited");
  } else if (!ended) {
    check(utf8_length(answer) <= kLongestLine, "an answer of at most 255 characters");
    // Only quotes keep blanks at the ends of an item or a comma inside it.
    bool quoted = false;
    for (const KeyPress& k : presses) quoted |= k.ch == '"' && k.unicode == 0;
    const bool blank_ends = !answer.empty() && (answer.front() == ' ' || answer.back() == ' ');
    check(quoted || (!blank_ends && answer.find(',') == std::string::npos),
          "one item, trimmed, unless quoted");
  } else {
    check(answer == "unchanged", "an ended input line leaves the answer alone");
  }
  return 0;
}
