// The simulated receiver's loudspeaker: what it sounds while the radio is tuned.
//
// While the squelch is open on a signal of the band, the speaker plays a tone
// whose pitch tells the signal: the n-th signal of the band (from 0) sounds at
// 400 + 100 n Hz, the 31st again at 400 Hz. A keyed carrier is heard only while
// it is on the air; with the squelch closed the speaker is silent, as a real
// receiver's speaker output is. A pure model: the samples of a stretch of time,
// given what the radio last heard; no I/O and no clock of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "sim/band.h"

namespace korvel::sim {

inline constexpr double kToneLowHz = 400;
inline constexpr double kToneStepHz = 100;
inline constexpr std::size_t kTones = 31;  ///< 400 to 3400 Hz, inside a voice channel
inline constexpr double kToneLevel = 0.3;  ///< of full scale

/// The pitch of the band's signal number `index`.
double tone_hz(std::size_t index);

/// The index in `band` of the signal at `frequency_hz`, if there is one.
std::optional<std::size_t> signal_index(const Band& band, std::int64_t frequency_hz);

/// The signal the speaker sounds, tuned to `tuned_hz`: the one that opened the
/// squelch at the last query there, else a covering carrier that is always on
/// (duty 100), so a channel sounds from the moment it is tuned.
std::optional<std::size_t> audible_signal(const Band& band, std::int64_t tuned_hz,
                                          const std::optional<Signal>& squelch_signal);

/// True while the signal is on the air at time t (keyed carriers; others always).
bool on_air(const Signal& s, double t);

class Speaker {
 public:
  Speaker(Band band, int rate) : band_(std::move(band)), rate_(rate) {}

  /// What the radio heard last: the signal that opened its squelch, or none.
  void heard(std::optional<std::size_t> index) { heard_ = index; }

  /// Fills `out` with the samples from time `t` (seconds since the radio's
  /// start), one after another at the rate; the tone's phase runs on across calls.
  void render(double t, std::span<std::int16_t> out);

 private:
  Band band_;
  int rate_;
  std::optional<std::size_t> heard_;
  double phase_ = 0;  ///< of the tone, in cycles
};

}  // namespace korvel::sim
