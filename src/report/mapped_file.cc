/*
 * Maps a whole regular file read-only and gives its pages back in steps: open builds the object,
 * release_before moves a page-aligned mark forward, and the destructor unmaps the full range.
 */
#include "report/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace korvel {

std::optional<MappedFile> MappedFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  void* at = MAP_FAILED;
  // mmap refuses a length of zero, so an empty file is ruled out first.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    at = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);  // the mapping keeps the file
  if (at == MAP_FAILED) return std::nullopt;
  madvise(at, static_cast<std::size_t>(st.st_size), MADV_SEQUENTIAL);
  return MappedFile(static_cast<const char*>(at), static_cast<std::size_t>(st.st_size));
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(other.data_), size_(other.size_), released_(other.released_) {
  // The null pointer keeps the moved-from object's destructor from unmapping the range a second
  // time.
  other.data_ = nullptr;
  other.size_ = 0;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
}

void MappedFile::release_before(std::size_t to) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounds down: with 4096-byte pages, 10000 gives 8192, and the page holding `to` stays.
  const std::size_t last = to / page * page;
  if (last <= released_) return;
  madvise(const_cast<char*>(data_) + released_, last - released_, MADV_DONTNEED);
  released_ = last;
}

}  // namespace korvel
