// A clip written as an Ogg Opus file (libopusenc): mono voice, never over a
// file that is already there.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvel {

/// Writes `samples` (mono, at `rate`) to a new file at `path`; "" when written,
/// else why not (the file exists, the disk is full, ...). A file left half
/// written by a failure is removed.
std::string write_opus_file(const std::string& path, std::span<const std::int16_t> samples,
                            int rate, const std::string& title);

}  // namespace korvel
