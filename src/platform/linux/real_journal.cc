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
#include <deque>
#include <utility>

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

constexpr int kEndTries = 200;  ///< at the end, a try every 10 ms: 2 s at most
constexpr long kEndRetryNs = 10000000L;

enum class Lock { held, busy, none };

/// Takes the file's lock without waiting; another run holds it only for one write.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = Lock::held;
        return;
      }
      if (errno == EINTR) continue;
      // A file system without locks (some FUSE ones): the write goes ahead unlocked.
      state_ = errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP ? Lock::none : Lock::busy;
      return;
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (state_ == Lock::held) ::flock(fd_, LOCK_UN);
  }
  /// False when another process holds the lock: the write waits for a later try.
  bool may_write() const { return state_ != Lock::busy; }

 private:
  int fd_;
  Lock state_ = Lock::busy;
};

class JournalFile : public RecordSink {
 public:
  JournalFile(int fd, off_t size, std::string path)
      : fd_(fd), seen_content_(size > 0), path_(std::move(path)) {}
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;
  ~JournalFile() override {
    ::fdatasync(fd_);
    ::close(fd_);
  }

  int start(std::string_view header) override {
    if (seen_content_) return 0;
    header_ = header;
    header_due_ = true;
    const int code = flush();
    if (code == 0 || code == kBusy) return 0;
    ++failed_;  // the record that needed the header is lost (the writer counts it)
    return code;
  }

  int append(std::string_view text) override {
    if (pending_.size() >= kJournalPendingRecords) {
      ++dropped_;
      return 0;
    }
    pending_.emplace_back(text);
    const int code = flush();
    if (code == 0 || code == kBusy) return 0;
    // This record is lost (the writer counts it); those taken before stay for the next try.
    pending_.pop_back();
    ++failed_;
    return code;
  }

  int sync() override {
    const int code = flush();
    if (code != 0 && code != kBusy) return code;
    return ::fdatasync(fd_) == 0 ? 0 : disk_error_code(errno, true);
  }

  long dropped() override { return dropped_; }

  std::string take_notice() override { return std::exchange(notice_, ""); }

  long close() override {
    for (int i = 0; i < kEndTries && (header_due_ || !pending_.empty()); ++i) {
      if (const int code = flush(); code != kBusy) break;
      const timespec pause{0, kEndRetryNs};
      ::nanosleep(&pause, nullptr);
    }
    const long lost = failed_ + dropped_ + static_cast<long>(pending_.size());
    if (lost > 0) {
      std::fprintf(stderr, "korvel: the journal %s: %ld record%s not written: %s\n", path_.c_str(),
                   lost, lost == 1 ? "" : "s",
                   pending_.empty() && dropped_ == 0 ? problem_.c_str()
                                                     : "another process held the file's lock");
    }
    pending_.clear();
    return lost;
  }

 private:
  static constexpr int kBusy = -1;  ///< another process holds the lock
  static constexpr const char* kLockedNotice = "- Journal locked by another process";

  /// Writes the header when due and what is pending, in one write under the lock.
  int flush() {
    if (!header_due_ && pending_.empty()) return 0;
    const FileLock lock(fd_);
    if (!lock.may_write()) {
      // Said once while the lock stays held, again after a write got through.
      if (!lock_told_) notice_ = kLockedNotice;
      lock_told_ = true;
      return kBusy;
    }
    lock_told_ = false;
    off_t size = 0;
    if (const int code = size_now(size); code != 0) return code;
    std::string bytes;
    if (header_due_ && size == 0) bytes = header_ + "\n";
    if (size > 0) seen_content_ = true;  // another run's header is there
    // The file may end inside a record (a power cut, a writer without the lock):
    // end that line first, in the same write, so the damage stays on a line of its own.
    char last = '\n';
    if (size > 0 && size != end_ && ::pread(fd_, &last, 1, size - 1) != 1) last = '\n';
    if (last != '\n') bytes += '\n';
    for (const std::string& r : pending_) bytes += r;
    const int code = write_at_end(bytes, size);
    if (code != 0) return code;
    header_due_ = false;
    pending_.clear();
    return 0;
  }

  int size_now(off_t& size) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return disk_error_code(errno, true);
    size = st.st_size;
    return 0;
  }

  /// Writes `bytes` at the end, which is at `size` under the lock.
  int write_at_end(const std::string& bytes, off_t size) {
    if (bytes.empty()) return 0;
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n == static_cast<ssize_t>(bytes.size())) {
      seen_content_ = true;
      end_ = size + n;
      return 0;
    }
    const int err = n < 0 ? errno : ENOSPC;
    problem_ = std::strerror(err);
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
  const std::string path_;
  off_t end_ = -1;  ///< where this run's last write ended: the line end is known there
  std::string header_;
  bool header_due_ = false;          ///< the header goes first into a file still empty
  std::deque<std::string> pending_;  ///< taken, not yet written: the lock was held elsewhere
  long dropped_ = 0;                 ///< not taken: pending_ was full
  long failed_ = 0;                  ///< a write failed
  std::string problem_;              ///< why the last write failed
  std::string notice_;               ///< for row 24, not yet taken
  bool lock_told_ = false;           ///< the lock was found held and said so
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

std::optional<JournalFileOpened> open_journal_file(const std::string& path,
                                                   std::span<const std::string_view> headers,
                                                   std::string& reason) {
  if (headers.empty()) {
    reason = "no header to write";
    return std::nullopt;
  }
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
  std::size_t form = headers.size() - 1;
  const bool json = path.ends_with(".jsonl");
  if (json && st.st_size > 0) {
    char first = 0;
    if (::pread(fd, &first, 1, 0) != 1 || first != '{') {
      reason = "not a Korvel JSON journal (its first line is not a record)";
      ::close(fd);
      return std::nullopt;
    }
  } else if (st.st_size > 0) {
    std::size_t longest = 0;
    for (const std::string_view h : headers) longest = std::max(longest, h.size());
    std::string start(longest + 1, '\0');
    const ssize_t n = ::pread(fd, start.data(), start.size(), 0);
    start.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    form = headers.size();
    for (std::size_t i = 0; i < headers.size(); ++i) {
      if (starts_with_line(start, headers[i])) form = i;
    }
    if (form == headers.size()) {
      reason = "not a Korvel journal (its first line is not the journal's header)";
      ::close(fd);
      return std::nullopt;
    }
  }
  return JournalFileOpened{std::make_unique<JournalFile>(fd, st.st_size, path), json, form};
}

}  // namespace korvel
