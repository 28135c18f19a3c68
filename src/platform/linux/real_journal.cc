#include "platform/linux/real_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "base/iso_time.h"
#include "platform/linux/real_disk.h"

namespace korvel {
namespace {

class JournalFile : public JournalSink {
 public:
  JournalFile(int fd, off_t size, bool cut_off) : fd_(fd), size_(size), cut_off_(cut_off) {}
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;
  ~JournalFile() override {
    ::fdatasync(fd_);
    ::close(fd_);
  }

  bool empty() override { return size_ == 0; }

  int append(std::string_view text) override {
    // After a power cut the file may end inside a record: end that line first,
    // in the same write, so the damage stays on a line of its own.
    const std::string record = cut_off_ ? "\n" + std::string(text) : std::string(text);
    const ssize_t n = ::write(fd_, record.data(), record.size());
    if (n == static_cast<ssize_t>(record.size())) {
      size_ += n;
      cut_off_ = false;
      return 0;
    }
    const int err = n < 0 ? errno : ENOSPC;
    if (n > 0) {
      // A piece of a record would spoil the line after it: cut it off again.
      if (::ftruncate(fd_, size_) != 0) size_ += n;
    }
    return disk_error_code(err, true);
  }

  int sync() override { return ::fdatasync(fd_) == 0 ? 0 : disk_error_code(errno, true); }

  std::string local_date_time() override {
    const time_t now = ::time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    using namespace std::chrono;
    return iso_date_time({sys_days{year{t.tm_year + 1900} / (t.tm_mon + 1) / t.tm_mday},
                          hours{t.tm_hour} + minutes{t.tm_min} + seconds{t.tm_sec},
                          minutes{t.tm_gmtoff / 60}});
  }

 private:
  int fd_;
  off_t size_;
  bool cut_off_;  ///< the file does not end with a line end
};

}  // namespace

std::unique_ptr<JournalSink> open_journal_file(const std::string& path, std::string_view header,
                                               std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = "not a regular file";
    ::close(fd);
    return nullptr;
  }
  if (st.st_size > 0) {
    std::string start(header.size() + 1, '\0');
    const ssize_t n = ::pread(fd, start.data(), start.size(), 0);
    if (n != static_cast<ssize_t>(start.size()) || start.compare(0, header.size(), header) != 0 ||
        (start.back() != '\n' && start.back() != '\r')) {
      reason = "not a Korvel journal (its first line is not the journal's header)";
      ::close(fd);
      return nullptr;
    }
  }
  char last = '\n';
  if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1) last = '\n';
  return std::make_unique<JournalFile>(fd, st.st_size, last != '\n');
}

}  // namespace korvel
