// A journal file mapped into memory, read-only, for the reading to cut into
// blocks; what has been read is handed back so the mapping does not keep it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

class MappedFile {
 public:
  /// The file mapped; nothing when it cannot be (missing, empty, not a regular file).
  static std::optional<MappedFile> open(const std::string& path);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {data_, size_}; }
  /// Drops the whole pages before `to` from this process (read again from the
  /// page cache if touched), so its memory does not grow with the file.
  void release_before(std::size_t to);

 private:
  MappedFile(const char* data, std::size_t size) : data_(data), size_(size) {}
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;  ///< the pages before here are dropped
};

}  // namespace korvel
