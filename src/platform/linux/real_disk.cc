#include "platform/linux/real_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"

namespace korvel {
namespace {

bool bad_name(const std::string& name) {
  return name.empty() || name.find('\0') != std::string::npos;
}

bool parent_exists(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return true;
  const std::string parent = slash == 0 ? "/" : name.substr(0, slash);
  struct stat st {};
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int disk_error_code(int err, bool writing) {
  switch (err) {
    case ENOENT:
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
      return kDiskFull;
    case EIO:
      return kDeviceIoError;
    default:  // EISDIR, ENXIO (a FIFO without reader), ELOOP, ...
      return kPathFileAccessError;
  }
}

int Disk::add(int fd) {
  int handle = 1;
  while (fds_.count(handle) != 0) ++handle;
  fds_[handle] = fd;
  return handle;
}

int Disk::open_write(const std::string& name, int& handle) {
  if (bad_name(name)) return kBadFileName;
  // O_NONBLOCK: a FIFO without a reader fails instead of blocking the program.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return disk_error_code(errno, true);
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  handle = add(fd);
  return 0;
}

int Disk::open_read(const std::string& name, int& handle) {
  if (bad_name(name)) return kBadFileName;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    // As on the PC: a missing directory is "Path not found", a missing file "File not found".
    if (err == ENOENT && !parent_exists(name)) return kPathNotFound;
    return disk_error_code(err, false);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int code = disk_error_code(errno, false);
    ::close(fd);
    return code;
  }
  if (S_ISREG(st.st_mode)) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  } else if (!S_ISCHR(st.st_mode)) {
    ::close(fd);
    return kPathFileAccessError;
  }
  handle = add(fd);
  return 0;
}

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
      return n == 0 ? kDiskFull : disk_error_code(errno, true);
    }
  }
  return 0;
}

int Disk::read(int handle, std::size_t n, std::string& out) {
  out.clear();
  const auto it = fds_.find(handle);
  if (it == fds_.end()) return kBadFileNameOrNumber;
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
      const int code = disk_error_code(errno, false);
      out.resize(got);
      return code;
    }
  }
  out.resize(got);
  return 0;
}

void Disk::close(int handle) {
  const auto it = fds_.find(handle);
  if (it == fds_.end()) return;
  ::close(it->second);
  fds_.erase(it);
}

void Disk::close_all() {
  for (const auto& [handle, fd] : fds_) ::close(fd);
  fds_.clear();
}

}  // namespace korvel
