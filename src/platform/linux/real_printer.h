// The printer LPT1 on the host.
//
// KORVEL_LPT1 names a device or file (opened to append at the first byte of a
// printout; created unless it lies under /dev) or "|command", run through
// /bin/sh -c with the printout on its standard input. Without the setting the
// printout goes to lp, found on PATH as execvp finds it, else to /dev/lp0.
//
// A job ends at end_job(): a device or file is closed; a command is given the
// end of its input and its exit status tells how the job went. No command
// outlives its job: one that takes nothing (or, its input taken, does not end)
// for the not-ready time is ended with SIGTERM, then SIGKILL, and reaped. The
// command runs in its own process group; whatever is left of the group once
// the command has ended (children in the background) is ended the same way,
// also when korvel ends with a job open.
// Codes: cannot open, start or find, takes nothing: 24; ENOSPC: 27; a broken
// pipe, any other write error, a command that fails: 25. Each failure also
// leaves a host note with the setting, the reason and what to do.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace korvel {

/// The host note of a failed printout: the setting, the reason, what to do.
std::string printer_failure_text(const std::string& setting, const std::string& reason);

class Printer {
 public:
  /// `target` as KORVEL_LPT1 gives it; "" reads the setting (or takes the
  /// host's printer) at the start of each job. A printer that takes no data
  /// for `not_ready_ms` is not ready (24).
  explicit Printer(std::string target = "", int not_ready_ms = 10000)
      : target_(std::move(target)), not_ready_ms_(not_ready_ms) {}
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer() { end_job(); }

  /// Starts a job when none is open, then writes all bytes; 0, 24, 25 or 27.
  /// After an error the job is over.
  int write(std::string_view bytes);
  /// Ends the job (none open: 0); 0, or how the job failed at its end (24, 25, 27).
  int end_job();

 private:
  int write_bytes(std::string_view bytes);
  /// Adds the host note of a failure (code not 0) and gives the code back.
  int failed(int code);
  int command_outcome(int status);
  std::string seconds_text() const;
  int start_job();
  int start_command(const char* shell_command);
  int open_device(const std::string& path);
  int write_error(int err);
  int finish_command();
  bool reaped(int& status);
  /// False when the time runs out first, or (`ends_on_signal`) korvel is asked to end.
  bool wait_for_exit(double ms, int& status, bool ends_on_signal = true);
  void stop_command();
  void close_fd();

  std::string target_;
  int not_ready_ms_;
  int fd_ = -1;
  pid_t child_ = -1;  ///< the command, leader of its own process group
  bool is_device_ = false;
  std::string job_target_;  ///< the job's printer as lpt1 would name it: "|lp", "/dev/lp0"
  std::string command_;     ///< the job's command, when it is one
  std::string reason_;      ///< why the job failed, for the host note
};

}  // namespace korvel
