/*
 * Opens a clip by name beneath a folder and hands back a descriptor with its size. The name is
 * checked as text first, then the kernel resolves it relative to a descriptor of the folder, and
 * last the opened file itself is checked. The walk one part at a time is used only when openat2
 * reports ENOSYS.
 */
#include "serve/clip_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "base/scope_exit.h"

namespace korvel {
namespace {

constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;  // a FIFO never blocks

/// openat2 beneath `dir`: -1 with errno ENOSYS where the kernel has no openat2.
int open_beneath(int dir, const std::string& name) {
  // Zeroed because openat2 rejects a nonzero mode when no file is being created.
  open_how how{};
  how.flags = kOpenFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how));
}

}  // namespace

bool clip_name_sound(std::string_view name) {
  if (name.empty() || name.size() > kLongestClipName || name.front() == '/') return false;
  for (const char c : name) {
    // The cast keeps UTF-8 bytes from 0x80 up from counting as negative. A NUL is refused here,
    // since c_str() would end the name at it.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  while (true) {
    const std::size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    // A trailing slash leaves an empty last part, so "day/" fails on its second turn.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

int open_without_links(int dir, std::string_view name) {
  // The loop closes each folder it leaves; the duplicate keeps the caller's `dir` open.
  int at = ::dup(dir);
  while (at >= 0) {
    const std::size_t slash = name.find('/');
    const std::string part(name.substr(0, slash));
    const bool last = slash == std::string_view::npos;
    const int next =
        ::openat(at, part.c_str(),
                 last ? kOpenFlags | O_NOFOLLOW : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(at);
    if (last) return next;
    at = next;
    name.remove_prefix(slash + 1);
  }
  return -1;
}

std::optional<OpenClip> open_clip(const std::string& folder, std::string_view name) {
  if (folder.empty() || !clip_name_sound(name)) return std::nullopt;
  const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return std::nullopt;
  const ScopeExit close_dir([dir] { ::close(dir); });
  int fd = open_beneath(dir, std::string(name));
  // Any other error is a refusal and must not be retried by the other walk.
  if (fd < 0 && errno == ENOSYS) fd = open_without_links(dir, name);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Asked of the descriptor, not the path, so the answer holds for the very file that will be
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return OpenClip{fd, static_cast<uint64_t>(st.st_size)};
}

}  // namespace korvel
