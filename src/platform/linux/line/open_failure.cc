/*
 * Builds the note for a serial device that would not open. note_serial_open_failure gathers the
 * facts, looking up groups only for a permission error, and serial_open_failure_text joins the
 * system's reason to the advice that remedy picks by errno. The text builder reads no system state
 * beyond strerror's wording, so callers can hand it made-up errors and access facts.
 */
#include "platform/linux/line/open_failure.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/host/host_notes.h"
#include "platform/linux/host/settings.h"

namespace korvel {
namespace {

std::string remedy(int port, const std::string& path, int err, const DeviceAccess& access) {
  const std::string key = port_setting_key(port);
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return "Is the CAT adaptor plugged in? `ls /dev/serial/by-id` lists the serial adaptors;"
             " set " +
             key + " to the radio's.";
    case EACCES:
    case EPERM:
      // No group means the device could not be looked at, so there is nothing to advise. The tests
      // after this go from the user's entry to this process to the file mode; with {dialout,
      // false, true} the second one answers, and the user needs a new login, not usermod.
      if (access.group.empty()) return "";
      if (!access.user_listed_in_group) {
        return path + " belongs to group " + access.group +
               " and you are not in it: sudo usermod -aG " + access.group +
               " $USER, then log out and in again.";
      }
      if (!access.process_has_group) {
        return "You were added to group " + access.group +
               " after this login began: log out and in again (or run `newgrp " + access.group +
               "`).";
      }
      return "Group " + access.group + " may not read and write " + path + ": see `ls -l " + path +
             "`.";
    case EBUSY:
    // EAGAIN has the same value on Linux, so adding it as a case of its own would not compile.
    case EWOULDBLOCK:
      return "Another program has the port (a second korvel, rigctld, a terminal program):"
             " `fuser -v " +
             path + "` shows which.";
    // Here the device node may well exist with no working hardware behind it, unlike ENOENT, where
    // the path itself is missing.
    case ENXIO:
    case ENODEV:
    case EIO:
      return "No serial port answers at " + path +
             ". A USB adaptor is /dev/ttyUSB0 or /dev/ttyACM0: `ls /dev/serial/by-id`; set " + key +
             " to it.";
    case ENOTTY:
    case EISDIR:
      return path + " is not a serial line: set " + key +
             " to the CAT adaptor's device (`ls /dev/serial/by-id`).";
    default:
      return "";
  }
}

}  // namespace

std::string serial_open_failure_text(int port, const std::string& setting, const std::string& path,
                                     int err, const DeviceAccess& access) {
  // The reason comes from the err passed in, not from errno, which the group lookup may have
  // changed since the open failed.
  std::string text = "korvel: COM" + std::to_string(port) + " (" + setting + "): cannot open " +
                     path + ": " + std::strerror(err);
  const std::string what_to_do = remedy(port, path, err, access);
  if (!what_to_do.empty()) text += "\n  " + what_to_do;
  return text;
}

DeviceAccess device_access(const std::string& path) {
  DeviceAccess access;
  struct stat st {};
  // stat follows symbolic links, so a /dev/serial/by-id name yields the group of the device it
  // points to. On failure the group stays empty, which remedy reads as no advice.
  if (stat(path.c_str(), &st) != 0) return access;
  const group* g = getgrgid(st.st_gid);
  if (g == nullptr) return access;
  access.group = g->gr_name;
  const gid_t gid = st.st_gid;
  // The effective group is compared on its own because POSIX leaves open whether getgroups
  // includes it.
  access.process_has_group = getegid() == gid;
  // A first call with size 0 only returns the count; a failure gives -1, which max turns into an
  // empty list.
  std::vector<gid_t> mine(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  const int n = getgroups(static_cast<int>(mine.size()), mine.data());
  for (int i = 0; i < n; ++i) access.process_has_group |= mine[static_cast<std::size_t>(i)] == gid;
  // The group database as it is now: a user added since this login began is listed.
  if (const passwd* pw = getpwuid(getuid())) {
    // A user's primary group is normally not repeated in the member list, so it is checked from
    // the passwd entry before the names are searched.
    access.user_listed_in_group = pw->pw_gid == gid;
    for (char** member = g->gr_mem; member != nullptr && *member != nullptr; ++member) {
      access.user_listed_in_group |= std::strcmp(*member, pw->pw_name) == 0;
    }
  }
  return access;
}

void note_serial_open_failure(int port, const std::string& path, int err) {
  const std::string key = port_setting_key(port);
  // For other errors the default DeviceAccess will do, as remedy consults it for EACCES and EPERM
  // alone.
  add_host_note(serial_open_failure_text(
      port, setting_text(key, path), path, err,
      err == EACCES || err == EPERM ? device_access(path) : DeviceAccess{}));
}

}  // namespace korvel
