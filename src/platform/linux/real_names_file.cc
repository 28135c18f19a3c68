/*
 * Opens the path, checks type and size on the open descriptor, then reads to the end in 4096-byte
 * pieces, so what was checked is what is read.
 */
#include "platform/linux/real_names_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvel {

// `reason` must come in empty: the last test tells failure from success by it alone.
std::optional<std::string> read_names_file(const std::string& path, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = "not a regular file";
  } else if (static_cast<std::size_t>(st.st_size) > kLargestNamesFile) {
    reason = "larger than " + std::to_string(kLargestNamesFile) + " bytes";
  } else {
    // One byte past the bound tells a file that grew since the stat.
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        reason = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      // Exactly 1048576 bytes still pass; `text` stops growing at most one 4096-byte piece past
      // that.
      if (text.size() > kLargestNamesFile) {
        reason = "larger than " + std::to_string(kLargestNamesFile) + " bytes";
        break;
      }
    }
  }
  ::close(fd);
  // Text gathered before a failed read is dropped here, never returned in part.
  if (!reason.empty()) return std::nullopt;
  return text;
}

}  // namespace korvel
