// A request's Range header read against a file's size, as a server of media
// answers it: one range of bytes (a phone's player seeks with them), the file
// whole when there is no range it should honour, or none that the file can
// satisfy (416). Several ranges in one header are answered with the whole file,
// as HTTP lets a server do.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvel {

struct ByteRange {
  enum class Answer { whole, part, unsatisfiable };
  Answer answer = Answer::whole;
  uint64_t first = 0;   ///< part: the first byte sent
  uint64_t length = 0;  ///< part: how many bytes from `first`
};

/// `header`: the Range header's value ("" when there is none); `size`: the file's bytes.
ByteRange byte_range(std::string_view header, uint64_t size);

}  // namespace korvel
