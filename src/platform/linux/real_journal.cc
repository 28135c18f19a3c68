#include "platform/linux/real_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/iso_time.h"
#include "platform/linux/real_disk.h"

namespace korvel {

std::string host_local_date_time() {
  // The clock the time of day is read from: time() may lag it by a tick.
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  const time_t now = ts.tv_sec;
  tm t{};
  localtime_r(&now, &t);
  using namespace std::chrono;
  return iso_date_time({sys_days{year{t.tm_year + 1900} / (t.tm_mon + 1) / t.tm_mday},
                        hours{t.tm_hour} + minutes{t.tm_min} + seconds{t.tm_sec},
                        minutes{t.tm_gmtoff / 60}});
}

std::string host_run_id() {
  uint64_t id = 0;
  if (::getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) {
    // No entropy to be had: the time in nanoseconds and the process, still unlikely to meet.
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    id = (static_cast<uint64_t>(t.tv_sec) * 1000000000U + static_cast<uint64_t>(t.tv_nsec)) ^
         (static_cast<uint64_t>(::getpid()) << 44U);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
  return text;
}

namespace {

constexpr int kLockTries = 1000;         ///< a try every millisecond: a second at most
constexpr long kLockRetryNs = 1000000L;  ///< between two tries

/// Holds the file's lock for one write; another run holds it only as long.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    for (int i = 0; i < kLockTries; ++i) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        // A file system without locks (some FUSE ones): the write goes ahead unlocked.
        held_ = errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP;
        if (held_) unlocked_ = true;
        return;
      }
      const timespec pause{0, kLockRetryNs};
      ::nanosleep(&pause, nullptr);
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (held_ && !unlocked_) ::flock(fd_, LOCK_UN);
  }
  /// True when the write may go ahead.
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
  bool unlocked_ = false;
};

class JournalFile : public RecordSink {
 public:
  JournalFile(int fd, off_t size) : fd_(fd), seen_content_(size > 0) {}
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;
  ~JournalFile() override {
    ::fdatasync(fd_);
    ::close(fd_);
  }

  int start(std::string_view header) override {
    if (seen_content_) return 0;
    const FileLock lock(fd_);
    if (!lock.held()) return disk_error_code(EWOULDBLOCK, true);
    off_t size = 0;
    if (const int code = size_now(size); code != 0) return code;
    if (size > 0) {
      seen_content_ = true;  // another run's header is there
      return 0;
    }
    return write_at_end(std::string(header) + "\n", size);
  }

  int append(std::string_view text) override {
    const FileLock lock(fd_);
    if (!lock.held()) return disk_error_code(EWOULDBLOCK, true);
    off_t size = 0;
    if (const int code = size_now(size); code != 0) return code;
    // The file may end inside a record (a power cut, a writer without the lock):
    // end that line first, in the same write, so the damage stays on a line of its own.
    char last = '\n';
    if (size > 0 && size != end_ && ::pread(fd_, &last, 1, size - 1) != 1) last = '\n';
    return write_at_end(last == '\n' ? std::string(text) : "\n" + std::string(text), size);
  }

  int sync() override { return ::fdatasync(fd_) == 0 ? 0 : disk_error_code(errno, true); }

 private:
  int size_now(off_t& size) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return disk_error_code(errno, true);
    size = st.st_size;
    return 0;
  }

  /// Writes `bytes` at the end, which is at `size` under the lock.
  int write_at_end(const std::string& bytes, off_t size) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n == static_cast<ssize_t>(bytes.size())) {
      seen_content_ = true;
      end_ = size + n;
      return 0;
    }
    const int err = n < 0 ? errno : ENOSPC;
    if (n > 0) {
      // A piece of a record would spoil the line after it: cut it off again, but only
      // when the file ends with it (a writer without the lock may have appended since).
      off_t after = 0;
      if (size_now(after) == 0 && after == size + n) {
        // A cut that fails too leaves the piece; the write's error is still what is returned.
        [[maybe_unused]] const int cut = ::ftruncate(fd_, size);
      }
    }
    return disk_error_code(err, true);
  }

  int fd_;
  bool seen_content_;
  off_t end_ = -1;  ///< where this run's last write ended: the line end is known there
};

class HostRecords : public RecordHost {
 public:
  std::string local_date_time() override { return host_local_date_time(); }
  std::string new_run_id() override { return host_run_id(); }
};

bool starts_with_line(const std::string& start, std::string_view header) {
  return !header.empty() && start.size() > header.size() &&
         start.compare(0, header.size(), header) == 0 &&
         (start[header.size()] == '\n' || start[header.size()] == '\r');
}

}  // namespace

RecordHost& host_records() {
  static HostRecords host;
  return host;
}

std::optional<JournalFileOpened> open_journal_file(const std::string& path, std::string_view header,
                                                   std::string& reason,
                                                   std::string_view older_header) {
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = "not a regular file";
    ::close(fd);
    return std::nullopt;
  }
  bool older = false;
  const bool json = path.ends_with(".jsonl");
  if (json && st.st_size > 0) {
    char first = 0;
    if (::pread(fd, &first, 1, 0) != 1 || first != '{') {
      reason = "not a Korvel JSON journal (its first line is not a record)";
      ::close(fd);
      return std::nullopt;
    }
  } else if (st.st_size > 0) {
    std::string start(std::max(header.size(), older_header.size()) + 1, '\0');
    const ssize_t n = ::pread(fd, start.data(), start.size(), 0);
    start.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    older = !starts_with_line(start, header) && starts_with_line(start, older_header);
    if (!starts_with_line(start, header) && !older) {
      reason = "not a Korvel journal (its first line is not the journal's header)";
      ::close(fd);
      return std::nullopt;
    }
  }
  return JournalFileOpened{std::make_unique<JournalFile>(fd, st.st_size), json, older};
}

}  // namespace korvel
