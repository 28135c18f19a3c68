// The signals on the air around the simulated FT-736R.
//
// A band is a list of signals, each a carrier on one frequency with a strength
// (the S-meter reading it gives, in percent of full scale), a duty cycle (the
// chance that it is on the air when the radio is asked about its squelch) and
// a bandwidth (the squelch opens while the radio is tuned within half of it).
//
// Band file format, one signal a line, fields separated by blanks or tabs:
//
//     # frequency_MHz  strength_percent  duty_percent  [bandwidth_kHz]
//     145.500          80                100           12.5
//     1296.200         35                40            3
//
// frequency_MHz > 0; strength_percent and duty_percent 0..100; bandwidth_kHz
// >= 0, 10 when left out (0: the squelch opens only on the exact frequency).
// A fifth field ON/OFF in seconds keys the carrier: on the air for ON seconds,
// then off for OFF seconds, over and over from the radio's start
// ("145.550 80 100 12.5 4/6" is a station that talks 4 s in every 10).
// Everything from a "#" to the end of its line is a comment; blank lines are
// skipped. A bad line is an error naming the file, the line and the field.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::sim {

struct Signal {
  std::int64_t frequency_hz = 0;
  double strength_percent = 0;  ///< 0..100, the S-meter reading it gives
  double duty_percent = 100;    ///< 0..100, chance of being on at a squelch query
  std::int64_t bandwidth_hz = 10'000;
  double keyed_on_s = 0;   ///< with keyed_off_s above 0: seconds on the air in each cycle
  double keyed_off_s = 0;  ///< seconds off the air after each keying
};

struct Band {
  std::vector<Signal> signals;
};

/// A bad band file: what() is "FILE:LINE: message".
struct BandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr double kDefaultBandwidthKhz = 10;

/// Parses band text; `origin` names it in error messages. Throws BandError.
Band parse_band(std::string_view text, const std::string& origin);
/// Reads and parses a band file. Throws BandError (also when it cannot be read).
Band load_band_file(const std::string& path);
/// The built-in scene: activity on 6 m, 2 m, 70 cm and 23 cm.
Band default_band();
/// The text of the built-in scene in the band file format.
std::string default_band_text();

/// The signals whose bandwidth covers a tuned frequency, nearest first.
std::vector<const Signal*> signals_at(const Band& band, std::int64_t frequency_hz);

}  // namespace korvel::sim
