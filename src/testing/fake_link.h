// The simulated FT-736R on the FakeMachine's serial line.
//
// Every write the program makes reaches the model at the virtual time of the
// write, and every byte the radio sends back arrives at its own virtual time,
// paced at 4800 baud 8N2 as on the real line.
//
//     FakeMachine fm;
//     SimulatedRadio radio(fm, {145.500, 433.500});  // squelch open on these
//     radio.model.faults.short_reply = 3;              // any fault, at any time
//     radio.on_tune = [](FakeMachine& m, long n) {     // act at a chosen step
//       if (n == 3) m.press(FakeMachine::esc());
//     };
//     ... run the program ...
//     EXPECT_EQ(radio.model.frequency_hz(), 433'500'000);
//
// A hang-up (Faults::hangup_after) leaves the fake line silent from then on.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/fake/fake_machine.h"
#include "sim/transceiver.h"

namespace korvel::sim {

/// Puts `radio` on the fake serial line; it must outlive the machine's use of it.
void attach(FakeMachine& fm, Transceiver& radio);

/// A transceiver that owns its model and attaches itself on construction.
struct SimulatedRadio {
  /// The raw S-meter byte of the default radio: it reads 80 percent.
  static constexpr std::uint8_t kDefaultSmeterByte = 0x7D;

  /// The squelch is always open on exactly these frequencies (MHz) and closed
  /// elsewhere; the S-meter always answers `smeter_byte`.
  SimulatedRadio(FakeMachine& fm, const std::vector<double>& open_mhz,
                 std::uint8_t smeter_byte = kDefaultSmeterByte);
  /// A radio on a band of signals of its own.
  SimulatedRadio(FakeMachine& fm, Band band, Settings settings = {}, Faults faults = {});
  SimulatedRadio(const SimulatedRadio&) = delete;
  SimulatedRadio& operator=(const SimulatedRadio&) = delete;

  Transceiver model;
  /// Called once the radio has taken in a set-frequency command or a squelch query
  /// and before it answers, at the virtual time of the program's write, with the
  /// number of them so far: a test presses a key or stops the clock at a chosen step.
  std::function<void(FakeMachine&, long tunes)> on_tune;
  std::function<void(FakeMachine&, long queries)> on_squelch_query;

 private:
  void hook_commands(FakeMachine& fm);
};

/// Signals that are always on, with no bandwidth: the squelch opens only on these
/// exact frequencies (MHz, rounded to 10 Hz).
Band steady_signals(const std::vector<double>& mhz, double strength_percent = 80);

}  // namespace korvel::sim
