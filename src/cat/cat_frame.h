// The FT-736R's CAT frames: opcodes, mode bytes, squelch replies and the
// packed-BCD frequency form, written once for every side of the line.
//
// The program builds its frames from these (radio/cat.cc); the simulated radio
// and the line translators, which carry the frames to other radios, read them
// back with the decoders below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

inline constexpr std::size_t kFrameBytes = 5;  ///< four parameters and an opcode

// Opcodes, the fifth byte of a frame.
inline constexpr std::uint8_t kOpCatOn = 0x00;
inline constexpr std::uint8_t kOpSetFrequency = 0x01;
inline constexpr std::uint8_t kOpMode = 0x07;
inline constexpr std::uint8_t kOpCatOff = 0x80;
inline constexpr std::uint8_t kOp8E = 0x8E;
inline constexpr std::uint8_t kOpSquelchQuery = 0xE7;
inline constexpr std::uint8_t kOpSmeterQuery = 0xF7;

// The byte a squelch-query reply repeats.
inline constexpr std::uint8_t kReplySquelchOpen = 0x80;
inline constexpr std::uint8_t kReplySquelchClosed = 0x00;

/// One mode the radio knows: its name and the P1 byte of a mode command.
struct CatMode {
  const char* name;
  std::uint8_t p1;
};
/// LSB, USB, CW, CWN, FM and FMN; the program scans with the four of them
/// that have no CW in their name.
inline constexpr CatMode kCatModes[] = {{"LSB", 0x00}, {"USB", 0x01}, {"CW", 0x02},
                                        {"CWN", 0x82}, {"FM", 0x08},  {"FMN", 0x88}};

/// True for the four modes the program scans in (FM, FMN, USB, LSB).
inline bool scan_mode(std::string_view name) {
  return name == "FM" || name == "FMN" || name == "USB" || name == "LSB";
}

/// A frame whose four parameters are unused (blanks): CAT on and off, 8E, the queries.
inline std::string plain_frame(std::uint8_t opcode) {
  return std::string(4, ' ') + static_cast<char>(opcode);
}

/// The opcode of a whole frame.
inline std::uint8_t frame_opcode(std::string_view frame) {
  return static_cast<std::uint8_t>(frame[kFrameBytes - 1]);
}

/// The four frequency bytes of a set-frequency frame in Hz; nothing for bad BCD.
/// A high nibble of 0xC in the first byte stands for the 12 of 1200..1299 MHz.
std::optional<std::int64_t> decode_frequency(std::string_view four_bytes);
/// The mode of a mode command's P1 ("FM", "FMN", "USB", "LSB", "CW", "CWN").
std::optional<std::string> decode_mode(std::uint8_t p1);

}  // namespace korvel
