// A scripted byte source on the FakeMachine's serial line: chosen commands get
// chosen bytes. Only for replies that no FT-736R sends, byte for byte (a first
// byte of 127 or 255, a first byte unlike the other four); every other test puts
// the simulated radio on the line (testing/fake_link.h).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/fake/fake_machine.h"

namespace korvel::testing {

/// Answers each command listed in `replies` with its bytes, `delay` seconds
/// after the command was written; other writes get no answer.
inline void script_radio(FakeMachine& fm, std::map<std::string, std::string> replies,
                         double delay = 0.02) {
  fm.set_serial_peer([replies = std::move(replies), delay](FakeMachine& m, std::string_view bytes) {
    auto it = replies.find(std::string(bytes));
    if (it != replies.end()) m.arrive_at(m.now() + delay, it->second);
  });
}

/// A five-byte reply whose first byte is `first`.
inline std::string reply_of(int first) {
  return std::string(1, static_cast<char>(first)) + std::string(4, '\0');
}

}  // namespace korvel::testing
