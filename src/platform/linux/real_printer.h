// The printer LPT1 on the host.
//
// KORVEL_LPT1 names a device or file (opened to append at the first byte of a
// printout; created unless it lies under /dev) or "|command", run through
// /bin/sh -c with the printout on its standard input. Without the setting the
// printout goes to "|lp" when lp is on PATH, else to /dev/lp0. Ending a job
// closes the device or the pipe (and waits for the command), so a spooler
// prints it. Cannot open or start: 24; ENOSPC: 27; any other write error: 25.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace korvel {

/// What LPT1 means on this host, from KORVEL_LPT1, PATH and /dev/lp0.
std::string printer_target();

class Printer {
 public:
  /// `target` as printer_target() gives it; "" finds it at the first print.
  /// A printer that takes no data for `not_ready_ms` is not ready (24).
  explicit Printer(std::string target = "", int not_ready_ms = 10000)
      : target_(std::move(target)), not_ready_ms_(not_ready_ms) {}
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer() { end_job(); }

  /// Starts a job when none is open, then writes all bytes; 0, 24, 25 or 27.
  int write(std::string_view bytes);
  void end_job();

 private:
  int start_job();
  int write_error(int err);
  std::string target_;
  int not_ready_ms_;
  int fd_ = -1;
  pid_t child_ = -1;
  bool is_device_ = false;
};

}  // namespace korvel
