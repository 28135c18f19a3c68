// Feeds an arbitrary stream to the terminal's key decoder. Whatever arrives,
// the decoder never crashes, delivers only presses the PC keyboard can give,
// gives ESC only for an ESC that nothing of a sequence follows, is idle after
// the pause that ends the input, and then reads a complete CSI sequence built
// from the same bytes as exactly one press without a character code.
//
// Input bytes: 0xFF is a pause (the reader found nothing more waiting); 0xFE
// and the next byte are a key that curses decoded (that byte as its scan
// code); 0xFD and the next two bytes are a character of the BMP; any other
// byte is the character of that code point (so 0x80..0x9F are C1 controls).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/linux/escape_decoder.h"

namespace korvel {
namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "key decoder invariant broken: %s\n", what);
  std::abort();
}

struct Unit {
  enum Kind { character, key, pause } kind;
  char32_t c = 0;
  KeyPress press;
};

std::vector<Unit> units_of(const uint8_t* data, size_t size) {
  std::vector<Unit> units;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (b == 0xFF) {
      units.push_back({Unit::pause, 0, {}});
    } else if (b == 0xFE && i + 1 < size) {
      units.push_back({Unit::key, 0, KeyPress{0, data[++i], kShiftExtended}});
    } else if (b == 0xFD && i + 2 < size) {
      units.push_back({Unit::character, static_cast<char32_t>(data[i + 1] << 8 | data[i + 2]), {}});
      i += 2;
    } else {
      units.push_back({Unit::character, b, {}});
    }
  }
  return units;
}

/// ESC units that may stand for the ESC key: nothing that could continue a
/// sequence or make an Alt key follows them (a printable character, or a key
/// that curses decoded).
int lone_escs(const std::vector<Unit>& units) {
  int n = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i].kind != Unit::character || units[i].c != 27) continue;
    if (i + 1 == units.size()) {
      ++n;
      continue;
    }
    const Unit& next = units[i + 1];
    const bool printable = next.kind == Unit::character && next.c >= 0x20 && next.c < 0x7F;
    if (!printable && next.kind != Unit::key) ++n;
  }
  return n;
}

void check_presses(const std::deque<KeyPress>& out) {
  for (const KeyPress& k : out) {
    check(k.ch >= 0 && k.ch <= 255, "character code 0..255");
    check(k.scan >= 0 && k.scan <= 255, "scan code 0..255");
    check(k.shift >= 0 && k.shift <= 255, "shift byte 0..255");
    if (k.ch == 27) check(k.scan == 1 && k.shift == 0 && k.unicode == 0, "code 27 only from ESC");
  }
}

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvel;
  const std::vector<Unit> units = units_of(data, size);
  EscapeDecoder d;
  std::deque<KeyPress> out;
  for (const Unit& u : units) {
    if (u.kind == Unit::character) d.character(u.c, out);
    if (u.kind == Unit::key) d.key(u.press, out);
    if (u.kind == Unit::pause) d.end_of_input(out);
  }
  d.end_of_input(out);
  check(!d.pending(), "idle after the pause");
  check_presses(out);
  int escs = 0;
  for (const KeyPress& k : out) escs += k.ch == 27 ? 1 : 0;
  check(escs <= lone_escs(units), "ESC only for an ESC on its own");

  // The same bytes as a CSI sequence's parameters and final byte.
  std::deque<KeyPress> one;
  d.character(27, one);
  d.character('[', one);
  for (size_t i = 0; i + 1 < size && i < 40; ++i) d.character(0x30 + data[i] % 16, one);
  const char32_t final_byte = size > 0 ? 0x40 + data[size - 1] % 63 : U'~';
  d.character(final_byte == '[' ? U'~' : final_byte, one);
  d.end_of_input(one);
  check(one.size() == 1, "a complete sequence is one press");
  check(one.front().ch == 0, "a complete sequence has no character code");
  return 0;
}
