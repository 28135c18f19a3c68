// Wakes the follower of journals as soon as one changes, so that an appended
// record reaches the page at once: inotify on each file (written, closed
// after writing, replaced, removed) and on its folder (a file of its name
// created or renamed in, for a journal replaced or not there yet). Where
// inotify reports nothing (a network filesystem), wait() still ends at its
// time-out and the caller reads the files again then.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace korvel {

class FileWatch {
 public:
  explicit FileWatch(const std::vector<std::string>& paths);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  /// False when inotify could not be had at all: every wait then lasts its time-out.
  bool watching() const { return inotify_ >= 0; }
  /// Waits up to `timeout` for one of the files to change or for wake();
  /// true when a file changed.
  bool wait(std::chrono::milliseconds timeout);
  /// Ends a wait at once, from another thread (to stop).
  void wake();

 private:
  struct File {
    std::string path;
    std::string folder;
    std::string name;
    int file_wd = -1;
    int folder_wd = -1;
  };
  void arm(File& f);  ///< watches the file now under its path, and its folder
  bool drain();       ///< the events read; true when one was about a file

  std::vector<File> files_;
  int inotify_ = -1;
  int wake_ = -1;  ///< an eventfd
};

/// How long the follower waits between looks at the files when nothing was
/// reported: `KORVEL_SERVE_RECHECK_MS` when set (10 ms to an hour), else a
/// few seconds with inotify and a quarter second without.
std::chrono::milliseconds recheck_interval(bool watching);

}  // namespace korvel
