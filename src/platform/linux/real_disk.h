// Disk files on the host, by the path exactly as the program gives it.
//
// No shell, no expansion, no "~". Failures come back as the PC's error codes,
// and each leaves a host note with the full path and the system's reason.
// Reading takes regular files and character devices (read without blocking, so
// a device with nothing to give reads as empty); a directory, a FIFO or a
// socket is refused with 75, so a read can never hang.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace korvel {

/// The error code of a failed open, read or write; `writing` tells an open for
/// writing (a missing directory) from one for reading (a missing file).
int disk_error_code(int err, bool writing);

/// The host note of a failed disk operation ("create", "read", "write") on the
/// file at `path` (made absolute): the system's reason and what to do where known.
std::string disk_failure_text(const std::string& doing, const std::string& path, int err);

class Disk {
 public:
  Disk() = default;
  Disk(const Disk&) = delete;
  Disk& operator=(const Disk&) = delete;
  ~Disk() { close_all(); }

  /// Creates or empties the file; handle is the smallest free number from 1.
  int open_write(const std::string& name, int& handle);
  int open_read(const std::string& name, int& handle);
  int write(int handle, std::string_view bytes);
  /// Up to n bytes; empty at the end of the file.
  int read(int handle, std::size_t n, std::string& out);
  void close(int handle);
  void close_all();
  int open_count() const { return static_cast<int>(fds_.size()); }

 private:
  int add(int fd, const std::string& name);
  std::map<int, int> fds_;            ///< handle -> descriptor
  std::map<int, std::string> names_;  ///< handle -> the name it was opened by, for notes
};

/// A machine whose disk files are the host's: the file operations of the seam
/// answered by one Disk, for the real machine (on Machine) and korvel-report
/// (on its headless machine) alike.
template <class BaseMachine = Machine>
class HostDiskMachine : public BaseMachine {
 public:
  int file_open_write(const std::string& name, int& handle) override {
    return disk_.open_write(name, handle);
  }
  int file_open_read(const std::string& name, int& handle) override {
    return disk_.open_read(name, handle);
  }
  int file_write(int handle, std::string_view bytes) override { return disk_.write(handle, bytes); }
  int file_read(int handle, std::size_t n, std::string& out) override {
    return disk_.read(handle, n, out);
  }
  void file_close(int handle) override { disk_.close(handle); }

 protected:
  Disk disk_;
};

}  // namespace korvel
