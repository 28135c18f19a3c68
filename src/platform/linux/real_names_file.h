// The names file on the host: read whole, once, before the terminal and the
// port, and never written. The open does not block and takes a regular file
// only, so a FIFO or a device put in its place never holds the start.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace korvel {

/// The largest names file read: a line of its longest for every name it may hold.
inline constexpr std::size_t kLargestNamesFile = std::size_t{1} << 20;

/// The text of the names file at `path`; nothing, with the reason, when it
/// cannot be read (a missing file too: names asked for and not found).
std::optional<std::string> read_names_file(const std::string& path, std::string& reason);

}  // namespace korvel
