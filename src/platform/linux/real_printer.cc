#include "platform/linux/real_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/linux/host_clock.h"
#include "platform/linux/settings.h"

extern char** environ;

namespace korvel {
namespace {

// How long ending a job waits for the spooler command to finish.
constexpr int kCommandWaitMs = 10000;

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry of PATH means the current directory.
    const std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
    const std::string full = dir + "/" + program;
    struct stat st {};
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string printer_target() {
  const std::string v = setting("lpt1");
  if (!v.empty()) return v;
  return on_path("lp") ? "|lp" : "/dev/lp0";
}

int Printer::start_job() {
  if (target_.empty()) target_ = printer_target();
  if (target_[0] == '|') {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return kDeviceTimeout;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, p[0], STDIN_FILENO);
    const std::string command = target_.substr(1);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(p[0]);
    if (rc != 0) {
      ::close(p[1]);
      return kDeviceTimeout;
    }
    // Non-blocking, so a command that stops reading cannot hang the program.
    fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
    fd_ = p[1];
    child_ = pid;
    is_device_ = false;
    return 0;
  }
  // Never create a file under /dev: a missing printer device stays missing.
  const bool device_path = target_.rfind("/dev/", 0) == 0;
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | (device_path ? 0 : O_CREAT);
  const int fd = ::open(target_.c_str(), flags, 0666);
  if (fd < 0) return kDeviceTimeout;
  struct stat st {};
  is_device_ = fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
  if (!is_device_) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  return 0;
}

int Printer::write_error(int err) {
  if (err == ENOSPC) return kOutOfPaper;
  // A spooler command that could not be run (sh exits 126/127) is a printer not ready.
  if (err == EPIPE && child_ > 0) {
    // The reader is gone, so the command is ending: give it a moment to be reaped.
    const double deadline = now_ms() + 1000;
    int status = 0;
    pid_t r = 0;
    while ((r = waitpid(child_, &status, WNOHANG)) == 0 && now_ms() < deadline) {
      poll(nullptr, 0, 5);
    }
    if (r == child_) {
      child_ = -1;
      if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
        end_job();
        return kDeviceTimeout;
      }
    }
  }
  end_job();
  return kDeviceFault;
}

int Printer::write(std::string_view bytes) {
  if (fd_ < 0) {
    const int code = start_job();
    if (code != 0) return code;
  }
  const double deadline = now_ms() + not_ready_ms_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An off-line printer takes nothing: wait for it, bounded.
      const double left = deadline - now_ms();
      if (left <= 0) {
        end_job();
        return kDeviceTimeout;
      }
      if (is_device_) {
        poll(nullptr, 0, 20);  // printer ports may not support poll(): retry at 50 Hz
      } else {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left) + 1);
      }
      continue;
    }
    return write_error(n < 0 ? errno : EIO);
  }
  return 0;
}

void Printer::end_job() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (child_ > 0) {
    // The command sees the end of its input and finishes the job; wait for it, bounded.
    const double deadline = now_ms() + kCommandWaitMs;
    int status = 0;
    while (waitpid(child_, &status, WNOHANG) == 0 && now_ms() < deadline) {
      poll(nullptr, 0, 10);
    }
    child_ = -1;
  }
}

}  // namespace korvel
