/*
 * Does disk input and output with plain system calls and turns errno values into the PC's error
 * codes, with failed() adding the host note on the way. An open checks the name, gets a descriptor
 * and files it under a small handle; read, write and close then look that handle up. The two maps,
 * handle to descriptor and handle to name, are the shared state and must change together, because
 * a note on a later failure takes its file name from the second one.
 */
#include "platform/linux/real_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/linux/host/host_notes.h"

namespace korvel {
namespace {

// c_str() ends at the first NUL, so "ok\0bad" would open a file called "ok"; hence the refusal
// ahead of any system call.
bool bad_name(const std::string& name) {
  return name.empty() || name.find('\0') != std::string::npos;
}

// Serves the notes only, as the system calls get the name as given. It joins text without
// resolving ".." or links, and falls back to the bare name when getcwd fails.
std::string absolute(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return name;
  return std::string(cwd) + "/" + name;
}

// Works on the text alone: "/scans/LOG.TXT" gives "/scans", "/LOG.TXT" gives "/" and "LOG.TXT"
// gives ".".
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool parent_exists(const std::string& name) {
  struct stat st {};
  return stat(directory_of(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// Notes the failure and gives back its error code.
int failed(const char* doing, const std::string& name, int err, bool writing) {
  // err is a copy made at the call, so whatever getcwd does to errno here cannot change the code
  // returned below.
  add_host_note(disk_failure_text(doing, absolute(name), err));
  return disk_error_code(err, writing);
}

}  // namespace

std::string disk_failure_text(const std::string& doing, const std::string& path, int err) {
  std::string text = "korvel: cannot " + doing + " " + path + ": " + std::strerror(err);
  const std::string dir = directory_of(path);
  std::string what_to_do;
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      what_to_do = doing == "read" ? "Names keep their letter case on Linux: `ls " + dir +
                                         "` shows what is there."
                                   : "The directory " + dir + " does not exist.";
      break;
    case EACCES:
    case EPERM:
      what_to_do = "You may not write in " + dir +
                   ": type a name in a directory of yours, such as /tmp/log.txt.";
      // Reading depends on the file's own permissions, so the advice about a writable directory is
      // replaced.
      if (doing == "read") what_to_do = "You may not read it: see `ls -l " + path + "`.";
      break;
    case EROFS:
      what_to_do = dir + " is on a read-only disk: type a name elsewhere, such as /tmp/log.txt.";
      break;
    case ENOSPC:
    case EDQUOT:
      what_to_do = "The disk is full: `df -h " + dir + "` shows its room.";
      break;
    default:
      break;
  }
  if (!what_to_do.empty()) text += "\n  " + what_to_do;
  return text;
}

int disk_error_code(int err, bool writing) {
  switch (err) {
    case ENOENT:
      // With O_CREAT a missing file would have been made, so ENOENT on writing means a missing
      // directory. On reading it can be either, which open_read settles with parent_exists().
      return writing ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case ENAMETOOLONG:
    case EINVAL:
      return kBadFileName;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the file size limit (SIGXFSZ is ignored so that the write says so)
      return kDiskFull;
    case EIO:
      return kDeviceIoError;
    default:  // EISDIR, ENXIO (a FIFO without reader), ELOOP, ...
      return kPathFileAccessError;
  }
}

// Takes the lowest gap: with 1 and 3 in use the next handle is 2.
int Disk::add(int fd, const std::string& name) {
  int handle = 1;
  while (fds_.count(handle) != 0) ++handle;
  fds_[handle] = fd;
  names_[handle] = name;
  return handle;
}

int Disk::open_write(const std::string& name, int& handle) {
  if (bad_name(name)) return kBadFileName;
  // O_NONBLOCK: a FIFO without a reader fails instead of blocking the program.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return failed("create", name, errno, true);
  struct stat st {};
  // Only regular files go back to blocking. A FIFO or device that cannot take more then fails with
  // EAGAIN, which write() reports as an error instead of waiting.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  handle = add(fd, name);
  return 0;
}

int Disk::open_read(const std::string& name, int& handle) {
  if (bad_name(name)) return kBadFileName;
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before its type could
  // be checked and refused below.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Saved first, since failed() and parent_exists() make calls that may overwrite errno.
    const int err = errno;
    const int code = failed("read", name, err, false);
    // As on the PC: a missing directory is "Path not found", a missing file "File not found".
    if (err == ENOENT && !parent_exists(name)) return kPathNotFound;
    return code;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int code = failed("read", name, errno, false);
    ::close(fd);
    return code;
  }
  // Character devices keep O_NONBLOCK, which read() relies on to stop at EAGAIN.
  if (S_ISREG(st.st_mode)) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  } else if (!S_ISCHR(st.st_mode)) {
    ::close(fd);
    // A directory opens for reading without error, so there is no errno to report and EISDIR is
    // supplied.
    if (S_ISDIR(st.st_mode)) failed("read", name, EISDIR, false);
    return kPathFileAccessError;
  }
  handle = add(fd, name);
  return 0;
}

// The system may take only part of the bytes, so the loop goes on from `done`. After a failure,
// the part already taken stays in the file.
int Disk::write(int handle, std::string_view bytes) {
  const auto it = fds_.find(handle);
  if (it == fds_.end()) return kBadFileNameOrNumber;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(it->second, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A return of 0 sets no errno, so it is reported as a full disk.
      return failed("write", names_[handle], n == 0 ? ENOSPC : errno, true);
    }
  }
  return 0;
}

int Disk::read(int handle, std::size_t n, std::string& out) {
  out.clear();
  const auto it = fds_.find(handle);
  if (it == fds_.end()) return kBadFileNameOrNumber;
  // Sized to n for reading in place; the ways out below cut it to `got`, or the caller would see
  // padding NULs as data.
  out.resize(n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(it->second, out.data() + got, n - got);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      break;  // end of the file, or a device with nothing more now
    } else {
      const int code = failed("read", names_[handle], errno, false);
      // Bytes that arrived before the error stay in `out`, beside a non-zero code.
      out.resize(got);
      return code;
    }
  }
  out.resize(got);
  return 0;
}

// An unknown or already closed handle is ignored.
void Disk::close(int handle) {
  const auto it = fds_.find(handle);
  if (it == fds_.end()) return;
  ::close(it->second);
  fds_.erase(it);
  names_.erase(handle);
}

void Disk::close_all() {
  for (const auto& [handle, fd] : fds_) ::close(fd);
  fds_.clear();
  names_.clear();
}

}  // namespace korvel
