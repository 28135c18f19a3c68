#include "report/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace korvel {
namespace {

/// Enough for the longest path and the temporary file's suffix.
constexpr std::size_t kTempRoom = PATH_MAX + 32;
/// The temporary file being written, for the signal handler ("" for none).
char temporary_file[kTempRoom];
constexpr int kMostLinks = 40;  ///< as the kernel follows them

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// A file as the file system knows it; a missing one by its directory and name.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;      ///< "" for a file that exists
  bool special = false;  ///< an existing file that is not a regular file
  std::string path;      ///< when not even the directory exists

  bool operator==(const FileId&) const = default;
};

std::optional<FileId> existing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino, "", !S_ISREG(st.st_mode), ""};
}

FileId identity(const std::string& path) {
  const std::string to = output_destination(path);
  if (auto id = existing(to)) return *id;
  if (auto dir = existing(directory_of(to))) {
    dir->name = name_of(to);
    dir->special = false;  // a regular file once written
    return *dir;
  }
  return FileId{0, 0, "", false, to};
}

/// Holds the signals that remove the temporary file while its name changes.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_{};
};

void on_signal(int signal_number) {
  if (temporary_file[0] != '\0') ::unlink(temporary_file);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

/// The temporary file's name, kept for the signal handler while it exists.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& destination)
      : path_(directory_of(destination) + "/." + name_of(destination) + ".XXXXXX") {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() { remove(); }

  /// Creates it; errno on failure.
  int create() {
    if (path_.size() >= kTempRoom) return ENAMETOOLONG;
    const SignalsHeld held;
    std::memcpy(temporary_file, path_.c_str(), path_.size() + 1);
    const int fd = ::mkstemp(temporary_file);
    if (fd < 0) {
      const int err = errno;
      temporary_file[0] = '\0';
      return err;
    }
    ::close(fd);
    path_ = temporary_file;
    made_ = true;
    return 0;
  }
  const std::string& path() const { return path_; }
  /// It has become the destination: nothing left to remove.
  void renamed() {
    const SignalsHeld held;
    made_ = false;
    temporary_file[0] = '\0';
  }
  void remove() {
    const SignalsHeld held;
    if (made_) ::unlink(path_.c_str());
    made_ = false;
    temporary_file[0] = '\0';
  }

 private:
  std::string path_;
  bool made_ = false;
};

/// The mode a new file gets here: what the process's umask leaves of 0666.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

/// Pushes the written file to the disk before it replaces the old one; errno or 0.
int flush_to_disk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

}  // namespace

std::string output_destination(const std::string& path) {
  std::string at = path;
  for (int i = 0; i < kMostLinks; ++i) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) return at;
    target.resize(static_cast<std::size_t>(n));
    at = target.front() == '/' ? target : directory_of(at) + "/" + target;
  }
  return at;  // a loop of links: the rename below fails as an open would
}

std::string refused_outputs(const std::vector<std::string>& inputs,
                            const std::vector<OutputRequest>& outputs) {
  std::vector<FileId> ids;
  for (const auto& [option, path] : outputs) {
    const FileId id = identity(path);
    for (const std::string& input : inputs) {
      if (existing(input) == id) {
        return option + " " + path + " is the journal " + input + ": it would be overwritten";
      }
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == id && !id.special) {
        return outputs[i].first + " " + outputs[i].second + " and " + option + " " + path +
               " name the same file";
      }
    }
    ids.push_back(id);
  }
  return "";
}

std::string write_output(const std::string& path,
                         const std::function<std::string(const std::string& to)>& write,
                         const std::function<std::string(int err)>& system_error) {
  const std::string destination = output_destination(path);
  struct stat old {};
  const bool exists = ::stat(destination.c_str(), &old) == 0;
  // A terminal, a FIFO: nothing to replace.
  if (exists && !S_ISREG(old.st_mode)) return write(path);
  // A file its owner made read-only stays refused, as an open for writing refuses it.
  if (exists && ::access(destination.c_str(), W_OK) != 0) return system_error(errno);
  TemporaryFile temp(destination);
  if (const int err = temp.create()) return system_error(err);
  if (std::string error = write(temp.path()); !error.empty()) return error;
  const mode_t mode = exists ? (old.st_mode & 07777) : new_file_mode();
  if (::chmod(temp.path().c_str(), mode) != 0) return system_error(errno);
  if (const int err = flush_to_disk(temp.path())) return system_error(err);
  if (::rename(temp.path().c_str(), destination.c_str()) != 0) return system_error(errno);
  temp.renamed();
  return "";
}

void remove_temporary_file_on_signals() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(s, &action, nullptr);
}

}  // namespace korvel
