// A clip's file opened for korvel-report --serve: only a name as a journal's
// clip record gives one (relative to the clips folder: no absolute path, no
// "." or ".." part, no empty part), and only from beneath the clips folder: a
// symlink or a ".." that leads out of it is refused by the kernel as the path
// is walked (openat2 with RESOLVE_BENEATH; where the kernel lacks it, no
// symlink at all), and anything but a regular file is refused once open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

/// The longest clip name taken from a journal.
inline constexpr std::size_t kLongestClipName = 512;

/// Whether `name` is a clip's name as korvel writes one: relative, its parts plain.
bool clip_name_sound(std::string_view name);

/// An open clip: its descriptor (the caller's to close) and its size.
struct OpenClip {
  int fd = -1;
  uint64_t size = 0;
};

/// `name` opened for reading beneath the folder `folder`; nothing when the name
/// is not sound, leads out of the folder, or is no regular file there.
std::optional<OpenClip> open_clip(const std::string& folder, std::string_view name);

/// What open_clip does where the kernel has no openat2: `name` (sound) opened
/// under the folder `dir` a part at a time, no part a symlink; -1 when it cannot be.
int open_without_links(int dir, std::string_view name);

}  // namespace korvel
