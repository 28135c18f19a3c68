// The lockout file on the host: read whole before the terminal and the port,
// then only appended to. Each line goes out in one write(2) on an O_APPEND
// descriptor, opened at the first lockout (which creates a missing file), so
// korvels sharing the file leave whole lines; the file is never rewritten.
// Every open is without blocking and takes a regular file only, so a FIFO or
// a device put in its place never holds the scan. A look for added lines
// costs one stat(2) while the file is unchanged.
#pragma once

#include <memory>
#include <string>

#include "platform/lockout_sink.h"

namespace korvel {

/// The largest lockout file read: far more entries than a plan has frequencies.
inline constexpr std::size_t kLargestLockoutFile = std::size_t{1} << 20;

/// Reads the lockout file at `path`; a missing file is an empty one. On
/// failure: nullptr, and the reason in `reason`.
std::unique_ptr<LockoutSink> open_lockout_file(const std::string& path, std::string& reason);

}  // namespace korvel
