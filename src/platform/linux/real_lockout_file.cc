#include "platform/linux/real_lockout_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/linux/host/host_notes.h"
#include "platform/linux/real_disk.h"
#include "platform/linux/real_journal.h"

namespace korvel {
namespace {

/// Opens without blocking (a FIFO or a device never holds the scan) and keeps
/// only a regular file: -1 with errno when the open fails, -2 for anything else.
constexpr int kNotRegular = -2;
int open_regular(const std::string& path, int flags, struct stat& st) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kNotRegular;
  }
  return fd;
}

/// Bytes from..end of the file, at most up to kLargestLockoutFile; false on a read error.
bool read_span(int fd, off_t from, off_t end, std::string& text) {
  end = std::min(end, static_cast<off_t>(kLargestLockoutFile));
  char buf[4096];
  while (from < end) {
    const ssize_t n = ::pread(fd, buf, std::min<off_t>(sizeof buf, end - from), from);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    from += n;
  }
  return true;
}

bool same_version(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

class LockoutFile : public LockoutSink {
 public:
  LockoutFile(std::string path, std::string text, const struct stat& seen)
      : path_(std::move(path)),
        text_(std::move(text)),
        seen_(seen),
        read_to_(static_cast<off_t>(text_.size())) {}
  ~LockoutFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  LockoutFile(const LockoutFile&) = delete;
  LockoutFile& operator=(const LockoutFile&) = delete;

  // The text as it was at opening; lines appended since, by this sink or another process, are not
  // in it.
  const std::string& text() override { return text_; }

  int append(std::string_view line) override {
    if (fd_ < 0) {
      struct stat st {};
      fd_ = open_regular(path_, O_WRONLY | O_APPEND | O_CREAT, st);
      if (fd_ == kNotRegular) return not_regular();
      if (fd_ < 0) return failed("create", errno);
    }
    // A last line the editor left without its end would take the entry in.
    std::string out(line);
    struct stat st {};
    char last = '\n';
    if (::fstat(fd_, &st) == 0 && st.st_size > 0 && ::pread(fd_, &last, 1, st.st_size - 1) == 1 &&
        last != '\n' && last != '\r') {
      out.insert(0, "\n");
    }
    for (;;) {
      const ssize_t n = ::write(fd_, out.data(), out.size());
      if (n == static_cast<ssize_t>(out.size())) return 0;
      if (n < 0 && errno == EINTR) continue;
      return failed("write", n < 0 ? errno : ENOSPC);
    }
  }

  std::string added_lines() override {
    struct stat st {};
    // A look that finds the same file unchanged costs one stat(2).
    if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || same_version(st, seen_)) {
      return "";
    }
    const int fd = open_regular(path_, O_RDONLY, st);
    if (fd < 0) return "";
    // Another file in its place, or one cut short, is read from its start.
    const bool replaced =
        st.st_dev != seen_.st_dev || st.st_ino != seen_.st_ino || st.st_size < read_to_;
    const off_t from = replaced ? 0 : read_to_;
    std::string text;
    const bool read = read_span(fd, from, st.st_size, text);
    ::close(fd);
    if (!read) return "";
    // Whole lines only: a line still being written comes at a later look.
    const std::size_t end = text.find_last_of("\r\n");
    text.resize(end == std::string::npos ? 0 : end + 1);
    seen_ = st;
    read_to_ = from + static_cast<off_t>(text.size());
    return text;
  }

  std::string local_date_time() override { return host_local_date_time(); }

 private:
  int not_regular() {
    fd_ = -1;
    add_host_note("korvel: cannot write " + path_ + ": not a regular file");
    return kPathFileAccessError;
  }
  int failed(const char* doing, int err) {
    add_host_note(disk_failure_text(doing, path_, err));
    return disk_error_code(err, true);
  }
  std::string path_;
  std::string text_;
  struct stat seen_;  ///< the file as last read
  off_t read_to_;     ///< the bytes taken so far, up to a line's end
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<LockoutSink> open_lockout_file(const std::string& path, std::string& reason) {
  struct stat st {};
  const int fd = open_regular(path, O_RDONLY, st);
  if (fd == kNotRegular) {
    reason = "not a regular file";
    return nullptr;
  }
  if (fd < 0) {
    if (errno == ENOENT) return std::make_unique<LockoutFile>(path, "", st);
    reason = std::strerror(errno);
    return nullptr;
  }
  std::string text;
  if (static_cast<std::size_t>(st.st_size) > kLargestLockoutFile) {
    reason = "larger than " + std::to_string(kLargestLockoutFile) + " bytes";
  } else if (!read_span(fd, 0, st.st_size, text)) {
    reason = std::strerror(errno);
  }
  ::close(fd);
  if (!reason.empty()) return nullptr;
  return std::make_unique<LockoutFile>(path, std::move(text), st);
}

}  // namespace korvel
