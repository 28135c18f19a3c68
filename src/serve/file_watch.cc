/*
 * Turns inotify events into a yes or no for a caller blocked in poll(). The constructor splits
 * each path into folder and name and arms a watch on both; wait() then polls the inotify
 * descriptor beside an eventfd that wake() writes to, and drain() matches the queued events to
 * files by watch descriptor. A descriptor follows an inode and not a path, so drain() arms a file
 * again when its path may lead to another inode. The file list has no lock; wake() touches only
 * the eventfd.
 */
#include "serve/file_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "base/parse_number.h"

namespace korvel {
namespace {

constexpr uint32_t kFileEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;
constexpr auto kRecheckWatched = std::chrono::milliseconds(2000);
constexpr auto kRecheckBlind = std::chrono::milliseconds(250);

}  // namespace

FileWatch::FileWatch(const std::vector<std::string>& paths)
    : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  for (const std::string& p : paths) {
    const std::size_t slash = p.rfind('/');
    // "logs/j.csv" gives folder "logs" and name "j.csv", "j.csv" gives "." and "/j.csv" gives "/";
    // the folder's events carry the bare name.
    File f{.path = p,
           .folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash)),
           .name = slash == std::string::npos ? p : p.substr(slash + 1)};
    files_.push_back(std::move(f));
  }
  for (File& f : files_) arm(f);
}

FileWatch::~FileWatch() {
  if (inotify_ >= 0) ::close(inotify_);
  if (wake_ >= 0) ::close(wake_);
}

void FileWatch::arm(File& f) {
  if (inotify_ < 0) return;
  // The folder comes before the file: a file created between the two calls is then found by the
  // second or reported through the first.
  if (f.folder_wd < 0) f.folder_wd = ::inotify_add_watch(inotify_, f.folder.c_str(), kFolderEvents);
  const int old = f.file_wd;
  f.file_wd = ::inotify_add_watch(inotify_, f.path.c_str(), kFileEvents);
  // The file that was under the path (renamed away, still written) wakes no one any more.
  const bool shared = std::any_of(files_.begin(), files_.end(),
                                  [&](const File& o) { return &o != &f && o.file_wd == old; });
  // Two paths to one inode share a descriptor, and removing it would blind the other path.
  if (old >= 0 && old != f.file_wd && !shared) ::inotify_rm_watch(inotify_, old);
}

bool FileWatch::drain() {
  alignas(inotify_event) char buf[4096];
  bool changed = false;
  for (;;) {
    const ssize_t n = ::read(inotify_, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      // An overflow event carries descriptor -1, which would match a file without a watch, so it
      // is handled before the matching. The lost events may hide a replacement, hence every file
      // is armed again.
      if (e->mask & IN_Q_OVERFLOW) {
        changed = true;
        for (File& f : files_) arm(f);
        continue;
      }
      for (File& f : files_) {
        if (e->wd == f.file_wd) {
          changed = true;
          if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) arm(f);
        } else if (e->wd == f.folder_wd && e->len > 0 && f.name == e->name) {
          changed = true;
          arm(f);  // a file of this name came: watched from now on
        } else if (e->wd == f.folder_wd && (e->mask & IN_IGNORED)) {
          f.folder_wd = -1;  // the folder went; looked for again at each time-out
        }
      }
    }
  }
  return changed;
}

bool FileWatch::wait(std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{.fd = inotify_, .events = POLLIN, .revents = 0},
                   {.fd = wake_, .events = POLLIN, .revents = 0}};
  const int ready = ::poll(fds, 2, static_cast<int>(timeout.count()));
  if (fds[1].revents & POLLIN) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
  }
  if (inotify_ < 0) return false;
  if (ready <= 0) {
    // Nothing reported: a file or folder not there before may be now.
    for (File& f : files_) {
      if (f.file_wd < 0 || f.folder_wd < 0) arm(f);
    }
    return false;
  }
  // False also after a wake() alone, or when only other names in the folder changed, so false can
  // come before the time-out.
  return (fds[0].revents & POLLIN) && drain();
}

void FileWatch::wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

std::chrono::milliseconds recheck_interval(bool watching) {
  if (const char* text = std::getenv("KORVEL_SERVE_RECHECK_MS")) {
    if (const auto ms = parse_number<long>(text); ms && *ms >= 10 && *ms <= 3'600'000) {
      return std::chrono::milliseconds(*ms);
    }
  }
  return watching ? kRecheckWatched : kRecheckBlind;
}

}  // namespace korvel
