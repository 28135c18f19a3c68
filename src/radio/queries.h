// The two questions the program asks the transceiver: is the squelch open, and
// what does the S-meter read. Each drops stray bytes, sends its query and waits
// at most half a second for the reply.
#pragma once

#include <string>

#include "cat/cat_frame.h"

namespace korvel {

/// The codes of squelch_status()'s answer, as the scan engine compares them.
inline constexpr int kSquelchOpen = kReplySquelchOpen;  // the radio's own byte
inline constexpr int kSquelchClosed = '0';              // 48
inline constexpr int kSquelchNoReply = '9';             // 57

/// chr(kSquelchOpen) open, "0" closed, "9" no answer.
std::string squelch_status();
/// " 45" style reading 0..101, or "" (and a message) when the radio is silent.
std::string smeter();

}  // namespace korvel
