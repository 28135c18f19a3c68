// The bytes that tests expect on the serial line and the settings text they open
// it with, written out once, byte for byte. They are typed here rather than taken
// from the program's own builders (cat.cc), so a fault there cannot hide itself.
#pragma once

#include <initializer_list>
#include <string>

namespace korvel::testing {

/// The bytes of a list of values 0..255: bytes_of({0x14, 0x50, 0x10, 0x00, 0x01}).
inline std::string bytes_of(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}
/// A set-frequency frame: four packed-BCD bytes and the opcode.
inline std::string tune_frame(int b1, int b2, int b3, int b4) {
  return bytes_of({b1, b2, b3, b4, 0x01});
}
/// A mode frame: the mode byte, three blanks and the opcode.
inline std::string mode_frame(int p1) {
  return bytes_of({p1, 0x20, 0x20, 0x20, 0x07});
}

inline const std::string kCatOn("\x20\x20\x20\x20\x00", 5);
/// CAT off and the CR that the line print puts behind it, in one write.
inline const std::string kCatOff("\x20\x20\x20\x20\x80\x0D", 6);
/// The CAT off frame alone, as the command builder returns it.
inline const std::string kCatOffFrame("\x20\x20\x20\x20\x80", 5);
inline const std::string k8E("\x20\x20\x20\x20\x8E", 5);
inline const std::string kSquelchQuery("\x20\x20\x20\x20\xE7", 5);
inline const std::string kSmeterQuery("\x20\x20\x20\x20\xF7", 5);

inline const std::string kModeFm("\x08\x20\x20\x20\x07", 5);
inline const std::string kModeFmn("\x88\x20\x20\x20\x07", 5);
inline const std::string kModeUsb("\x01\x20\x20\x20\x07", 5);
inline const std::string kModeLsb("\x00\x20\x20\x20\x07", 5);

/// The settings texts that the program opens its two ports with.
inline const std::string kCom1Settings = "COM1:4800,N,8,2,CS,DS,CD";
inline const std::string kCom2Settings = "COM2:4800,N,8,2,CS,DS,CD";

}  // namespace korvel::testing
