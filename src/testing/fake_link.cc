/*
 * Joins the simulated radio to the fake machine's serial line: written bytes go to the model at
 * the virtual time of the write, and its answers are scheduled to arrive at their own times.
 */
#include "testing/fake_link.h"

#include <cmath>
#include <string>

namespace korvel::sim {

void attach(FakeMachine& fm, Transceiver& radio) {
  fm.set_serial_peer([&radio](FakeMachine& m, std::string_view bytes) {
    for (const Emission& e : radio.receive(bytes, m.now())) {
      m.arrive_at(e.t, std::string(1, e.byte));
    }
  });
}

Band steady_signals(const std::vector<double>& mhz, double strength_percent) {
  Band band;
  for (double f : mhz) {
    // Rounding to whole 10 Hz steps first keeps floating-point error out: 145.5 becomes 14550000
    // steps, then 145500000 Hz.
    band.signals.push_back({std::llround(f * 1e5) * 10, strength_percent, 100, 0});
  }
  return band;
}

SimulatedRadio::SimulatedRadio(FakeMachine& fm, const std::vector<double>& open_mhz,
                               std::uint8_t smeter_byte)
    : model(steady_signals(open_mhz), Settings{.fixed_smeter_byte = smeter_byte}) {
  attach(fm, model);
  hook_commands(fm);
}

SimulatedRadio::SimulatedRadio(FakeMachine& fm, Band band, Settings settings, Faults faults)
    : model(std::move(band), settings, faults) {
  attach(fm, model);
  hook_commands(fm);
}

void SimulatedRadio::hook_commands(FakeMachine& fm) {
  // The hooks are looked up at each command, so a test may set them after construction.
  model.on_command = [this, &fm](std::uint8_t opcode) {
    if (opcode == kOpSetFrequency && on_tune) on_tune(fm, model.tunes());
    if (opcode == kOpSquelchQuery && on_squelch_query)
      on_squelch_query(fm, model.squelch_queries());
  };
}

}  // namespace korvel::sim
