#pragma once

#include <string>

namespace korvel {

/// chr(128) open, "0" closed, "9" no answer.
std::string squelch_status();
/// " 45" style reading 0..101, or "" (and a message) when the radio is silent.
std::string smeter();

}  // namespace korvel
