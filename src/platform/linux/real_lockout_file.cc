#include "platform/linux/real_lockout_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/host/host_notes.h"
#include "platform/linux/real_disk.h"
#include "platform/linux/real_journal.h"

namespace korvel {
namespace {

class LockoutFile : public LockoutSink {
 public:
  LockoutFile(std::string path, std::string text)
      : path_(std::move(path)), text_(std::move(text)) {}
  ~LockoutFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  LockoutFile(const LockoutFile&) = delete;
  LockoutFile& operator=(const LockoutFile&) = delete;

  const std::string& text() override { return text_; }

  int append(std::string_view line) override {
    if (fd_ < 0) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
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

  std::string local_date_time() override { return host_local_date_time(); }

 private:
  int failed(const char* doing, int err) {
    add_host_note(disk_failure_text(doing, path_, err));
    return disk_error_code(err, true);
  }
  std::string path_;
  std::string text_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<LockoutSink> open_lockout_file(const std::string& path, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return std::make_unique<LockoutFile>(path, "");
    reason = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = "not a regular file";
  } else {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > kLargestLockoutFile) {
          reason = "larger than " + std::to_string(kLargestLockoutFile) + " bytes";
          break;
        }
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0) reason = std::strerror(errno);
        break;
      }
    }
  }
  ::close(fd);
  if (!reason.empty()) return nullptr;
  return std::make_unique<LockoutFile>(path, std::move(text));
}

}  // namespace korvel
