#include "platform/linux/real_printer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/errors.h"
#include "platform/linux/host/host_clock.h"
#include "platform/linux/host/host_notes.h"
#include "platform/linux/host/real_safety_net.h"
#include "platform/linux/host/real_signals.h"
#include "platform/linux/host/settings.h"

namespace korvel {
namespace {

// How often a job's end looks at the command (it ends rarely and briefly).
constexpr int kLookMs = 10;
// How long a command has to go after SIGTERM before SIGKILL.
constexpr int kTermGraceMs = 1000;

/// Bytes written to the pipe that the command has not read yet.
int unread_bytes(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

/// How a command's exit status reads as a printer error.
int exit_status_error(int status) {
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code == 0) return 0;
    // The shell could not find (127) or run (126) the command: no printer there.
    if (code == 126 || code == 127) return kDeviceTimeout;
  }
  return kDeviceFault;
}

/// Why a command's exit status is a printer error, for the host note.
std::string exit_status_reason(const std::string& command, int status) {
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code == 126 || code == 127) {
      return "`" + command + "` could not be found or run (exit status " + std::to_string(code) +
             ")";
    }
    return "`" + command + "` ended with exit status " + std::to_string(code);
  }
  if (WIFSIGNALED(status)) {
    return "`" + command + "` was ended by signal " + std::to_string(WTERMSIG(status));
  }
  return "`" + command + "` failed";
}

/// The start of a small file of /proc ("" when it cannot be read).
std::string read_small_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

/// Reaps what of the group came back to korvel as its children (korvel a subreaper).
void reap_group(pid_t group) {
  int status = 0;
  while (waitpid(-group, &status, WNOHANG) > 0) {
  }
}

/// True while a process of the group runs: one that has ended waits as a zombie
/// until its parent (init, when that reaps at all) collects it, and counts not.
bool group_runs(pid_t group) {
  if (kill(-group, 0) != 0) return false;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return true;
  bool runs = false;
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    const std::string stat = read_small_file(std::string("/proc/") + e->d_name + "/stat");
    // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
    const std::size_t close = stat.rfind(')');
    char state = 0;
    int ppid = 0;
    int pgrp = 0;
    if (close == std::string::npos ||
        std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) {
      continue;
    }
    if (pgrp == group && state != 'Z' && state != 'X') {
      runs = true;
      break;
    }
  }
  closedir(proc);
  return runs;
}

/// Ends what is left of a command's process group once the command is gone
/// (its children in the background): SIGTERM, then SIGKILL after the grace.
void end_group(pid_t group) {
  if (kill(-group, SIGTERM) != 0) return;  // nothing left
  kill(-group, SIGCONT);                   // a stopped one, too
  const double deadline = now_ms() + kTermGraceMs;
  for (;;) {
    reap_group(group);
    if (!group_runs(group)) return;
    if (now_ms() >= deadline) break;
    poll(nullptr, 0, kLookMs);
  }
  kill(-group, SIGKILL);
  reap_group(group);
}

}  // namespace

std::string printer_failure_text(const std::string& setting, const std::string& reason) {
  return "korvel: LPT1 (" + setting + "): " + reason +
         "\n  Set lpt1 (or KORVEL_LPT1) to a file, such as /tmp/printout.txt, or to |lp to print"
         " through the spooler (`lpstat -p` lists its printers).";
}

int Printer::failed(int code) {
  if (code != 0) {
    add_host_note(printer_failure_text(setting_text("lpt1", job_target_), reason_));
  }
  return code;
}

int Printer::start_job() {
  const std::string target = target_.empty() ? setting("lpt1") : target_;
  reason_.clear();
  if (target.empty()) {
    // The host's printer: lp where it can be started, else the port.
    job_target_ = "|lp";
    if (start_command(nullptr) == 0) return 0;
    const std::string no_lp = reason_;
    job_target_ = "/dev/lp0";
    const int code = open_device("/dev/lp0");
    if (code != 0) reason_ = no_lp + "; " + reason_;
    return code;
  }
  job_target_ = target;
  if (target[0] == '|') return start_command(target.c_str() + 1);
  return open_device(target);
}

// Runs `sh -c shell_command`, or lp from PATH when shell_command is null, with
// the read end of a pipe as its standard input.
int Printer::start_command(const char* shell_command) {
  command_ = shell_command != nullptr ? shell_command : "lp";
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) {
    reason_ = std::string("cannot make a pipe: ") + std::strerror(errno);
    return kDeviceTimeout;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, p[0], STDIN_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that ending the job ends whatever the command
  // started; and SIGPIPE back to its default, which korvel ignores.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  int rc = 0;
  if (shell_command != nullptr) {
    const char* argv[] = {"sh", "-c", shell_command, nullptr};
    rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char* const*>(argv), environ);
  } else {
    const char* argv[] = {"lp", nullptr};
    rc = posix_spawnp(&pid, "lp", &actions, &attr, const_cast<char* const*>(argv), environ);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(p[0]);
  if (rc != 0) {
    ::close(p[1]);
    reason_ = "cannot start `" + command_ + "`: " + std::strerror(rc);
    return kDeviceTimeout;
  }
  // Non-blocking, so a command that stops reading cannot hang the program.
  fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
  fd_ = p[1];
  child_ = pid;
  is_device_ = false;
  note_printer_command(pid);
  return 0;
}

int Printer::open_device(const std::string& path) {
  // Never create a file under /dev: a missing printer device stays missing.
  const bool device_path = path.rfind("/dev/", 0) == 0;
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | (device_path ? 0 : O_CREAT);
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    reason_ = "cannot open " + path + ": " + std::strerror(errno);
    return kDeviceTimeout;
  }
  struct stat st {};
  is_device_ = fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
  if (!is_device_) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  return 0;
}

void Printer::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Printer::reaped(int& status) {
  const pid_t r = waitpid(child_, &status, WNOHANG);
  if (r == 0 || (r < 0 && errno == EINTR)) return false;
  if (r < 0) status = 0;  // not ours to wait for any more: nothing to report
  end_group(child_);
  child_ = -1;
  forget_printer_command();
  return true;
}

bool Printer::wait_for_exit(double ms, int& status, bool ends_on_signal) {
  const double deadline = now_ms() + ms;
  while (!reaped(status)) {
    if (now_ms() >= deadline || (ends_on_signal && termination_caught())) return false;
    poll(nullptr, 0, kLookMs);
  }
  return true;
}

void Printer::stop_command() {
  close_fd();
  if (child_ <= 0) return;
  int status = 0;
  kill(-child_, SIGTERM);
  if (wait_for_exit(kTermGraceMs, status, false)) return;
  kill(-child_, SIGKILL);
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  end_group(child_);
  child_ = -1;
  forget_printer_command();
}

// The command gets the end of its input once it has read every byte; a command
// that reads nothing more, or then does not end, for the not-ready time is stopped.
int Printer::finish_command() {
  int status = 0;
  double deadline = now_ms() + not_ready_ms_;
  for (int left = unread_bytes(fd_); left > 0;) {
    if (reaped(status)) {
      close_fd();
      return command_outcome(status);
    }
    if (now_ms() >= deadline || termination_caught()) {
      stop_command();
      reason_ =
          "`" + command_ + "` " +
          (termination_caught() ? "was ended as korvel ends"
                                : "took nothing more for " + seconds_text() + "; it was ended");
      return kDeviceTimeout;
    }
    poll(nullptr, 0, kLookMs);
    const int now_left = unread_bytes(fd_);
    if (now_left < left) deadline = now_ms() + not_ready_ms_;
    left = now_left;
  }
  close_fd();
  if (!wait_for_exit(not_ready_ms_, status)) {
    stop_command();
    reason_ = "`" + command_ + "` " +
              (termination_caught() ? "was ended as korvel ends"
                                    : "did not end within " + seconds_text() + "; it was ended");
    return kDeviceTimeout;
  }
  return command_outcome(status);
}

int Printer::command_outcome(int status) {
  const int code = exit_status_error(status);
  if (code != 0) reason_ = exit_status_reason(command_, status);
  return code;
}

std::string Printer::seconds_text() const {
  return std::to_string((not_ready_ms_ + 999) / 1000) + " s";
}

int Printer::write_error(int err) {
  if (child_ <= 0) {
    close_fd();
    reason_ = "cannot write to " + job_target_ + ": " + std::strerror(err);
    return err == ENOSPC ? kOutOfPaper : kDeviceFault;
  }
  reason_ = "cannot write to `" + command_ + "`: " + std::strerror(err);
  if (err != EPIPE) {
    stop_command();
    return kDeviceFault;
  }
  // The reader is gone, so the command is ending: its status says why.
  close_fd();
  int status = 0;
  if (!wait_for_exit(not_ready_ms_, status)) {
    stop_command();
    return kDeviceFault;
  }
  // A command that could not be found or run is a printer not ready; one that
  // stopped reading part way lost the rest of the printout.
  const int code = command_outcome(status);
  if (code == 0) reason_ = "`" + command_ + "` stopped reading the printout part way";
  return code == kDeviceTimeout ? kDeviceTimeout : kDeviceFault;
}

int Printer::write(std::string_view bytes) {
  return failed(write_bytes(bytes));
}

int Printer::write_bytes(std::string_view bytes) {
  if (fd_ < 0) {
    const int code = start_job();
    if (code != 0) return code;
  }
  double deadline = now_ms() + not_ready_ms_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = now_ms() + not_ready_ms_;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An off-line printer takes nothing: wait for it, bounded.
      // Not past a signal that ends korvel, though: the program must get to its end.
      const double left = deadline - now_ms();
      if (left <= 0 || termination_caught()) {
        const std::string taker = child_ > 0 ? "`" + command_ + "`" : job_target_;
        if (child_ > 0) {
          stop_command();
        } else {
          close_fd();
        }
        reason_ = taker + " took nothing for " + seconds_text() + " (off line?)";
        return kDeviceTimeout;
      }
      if (is_device_) {
        poll(nullptr, 0, 20);  // printer ports may not support poll(): retry at 50 Hz
      } else {
        // A tenth of a second at a time, to see a signal that came before the poll.
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, std::min(static_cast<int>(left) + 1, 100));
      }
      continue;
    }
    return write_error(n < 0 ? errno : EIO);
  }
  return 0;
}

int Printer::end_job() {
  if (child_ > 0) return failed(finish_command());
  if (fd_ < 0) return 0;
  const int rc = ::close(fd_);
  const int err = errno;
  fd_ = -1;
  if (rc != 0) reason_ = "cannot finish the printout on " + job_target_ + ": " + std::strerror(err);
  // A file on a full disk may only say so when it is closed.
  if (rc != 0 && err == ENOSPC) return failed(kOutOfPaper);
  return failed(rc != 0 && err != EINTR ? kDeviceFault : 0);
}

}  // namespace korvel
