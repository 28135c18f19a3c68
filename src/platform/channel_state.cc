/*
 * Holds the program's single table of open file channels and finds an entry by number and
 * direction, raising an error otherwise.
 */
#include "platform/channel_state.h"

#include <map>

#include "platform/errors.h"

namespace korvel {

std::map<int, FileChannel>& file_channels() {
  static std::map<int, FileChannel> channels;
  return channels;
}

FileChannel* file_channel(int channel, bool writing) {
  auto it = file_channels().find(channel);
  if (it == file_channels().end()) {
    raise_error(kBadFileNameOrNumber);
    return nullptr;
  }
  if (it->second.writing != writing) {
    raise_error(kBadFileMode);
    return nullptr;
  }
  // The pointer holds only until the entry is erased.
  return &it->second;
}

}  // namespace korvel
