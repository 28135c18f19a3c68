// The open file channels by number: channels.cc opens, writes and closes them,
// file_input.cc reads them.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "platform/line_writer.h"

namespace korvel {

inline constexpr int kFirstChannel = 1;
inline constexpr int kLastChannel = 255;
/// Bytes asked of the disk at a time by a channel being read.
inline constexpr std::size_t kReadChunk = 4096;

struct FileChannel {
  int handle = 0;
  bool writing = false;
  LineWriter line{0};  ///< files have no line width
  // Reading: the bytes fetched but not yet taken, and whether the disk has
  // reported the end of the file.
  std::string ahead;
  std::size_t pos = 0;
  bool disk_at_end = false;
};

/// The open file channels by number.
std::map<int, FileChannel>& file_channels();
/// The file channel open for writing (or for reading), or null after raising
/// the matching error: 52 for a channel not open, 54 for the other mode.
FileChannel* file_channel(int channel, bool writing);

}  // namespace korvel
