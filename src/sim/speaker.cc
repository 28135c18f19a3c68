/*
 * Turns the index of a band signal into 16-bit samples. The index comes from a squelch signal or
 * an always-on carrier; it sets the pitch, and render gates the sine sample by sample with the
 * carrier's keying.
 */
#include "sim/speaker.h"

#include <cmath>
#include <numbers>

namespace korvel::sim {

double tone_hz(std::size_t index) {
  return kToneLowHz + kToneStepHz * static_cast<double>(index % kTones);
}

std::optional<std::size_t> signal_index(const Band& band, std::int64_t frequency_hz) {
  for (std::size_t i = 0; i < band.signals.size(); ++i) {
    if (band.signals[i].frequency_hz == frequency_hz) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> audible_signal(const Band& band, std::int64_t tuned_hz,
                                          const std::optional<Signal>& squelch_signal) {
  if (squelch_signal) return signal_index(band, squelch_signal->frequency_hz);
  for (const Signal* s : signals_at(band, tuned_hz)) {
    if (s->duty_percent >= 100) return signal_index(band, s->frequency_hz);
  }
  return std::nullopt;
}

bool on_air(const Signal& s, double t) {
  if (s.keyed_off_s <= 0) return true;
  // With 2 s on and 3 s off, t = 3 leaves 3, which is off, and t = 5.5 leaves 0.5, which is on.
  return std::fmod(t, s.keyed_on_s + s.keyed_off_s) < s.keyed_on_s;
}

void Speaker::render(double t, std::span<std::int16_t> out) {
  const Signal* s = heard_ && *heard_ < band_.signals.size() ? &band_.signals[*heard_] : nullptr;
  const double step = s ? tone_hz(*heard_) / rate_ : 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (s == nullptr || !on_air(*s, t + static_cast<double>(i) / rate_)) {
      out[i] = 0;
      continue;
    }
    out[i] = static_cast<std::int16_t>(
        std::lround(kToneLevel * 32767 * std::sin(2 * std::numbers::pi * phase_)));
    phase_ += step;
    // Keeping only the fraction of a cycle stops the phase from growing, and with it the rounding
    // error, over a long run.
    phase_ -= std::floor(phase_);
  }
}

}  // namespace korvel::sim
