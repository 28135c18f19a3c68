// A wait hook for the whole program on the fake machine: ESC once, in a pass.
#pragma once

#include <cstdint>
#include <functional>

#include "control/state.h"
#include "platform/fake/fake_machine.h"

namespace korvel::testing {

/// Presses ESC at the first wait of pass `pass`, and never again.
inline std::function<void(FakeMachine&)> esc_in_pass(int32_t pass) {
  return [pass, pressed = false](FakeMachine& m) mutable {
    if (pass_count == pass && !pressed) {
      m.press(FakeMachine::esc());
      pressed = true;
    }
  };
}

}  // namespace korvel::testing
