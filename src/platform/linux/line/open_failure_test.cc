/*
 * Checks the note for a failed open word for word: a table gives each errno and set of access
 * facts its full text, a second test covers the other port, and the last one runs device_access on
 * the real system. The first two need no device, because error and access are plain arguments.
 * Their expected reasons are strerror's English wording in glibc, so another C library or locale
 * could fail them.
 */
#include "platform/linux/line/open_failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace korvel {
namespace {

TEST(SerialOpenFailure, EachReasonGetsItsRemedy) {
  const std::string head = "korvel: COM1 (KORVEL_COM1=/dev/ttyUSB0): cannot open /dev/ttyUSB0: ";
  struct Case {
    const char* what;
    int err;
    // Filled in declaration order: group, process_has_group, user_listed_in_group. So {"dialout",
    // false, true} is a user who was added to the group but whose process does not have it yet.
    DeviceAccess access;
    const char* expected;  ///< after the head
  };
  // The three EACCES rows that name a group differ in the two flags and so reach the three
  // permission remedies; the row with empty access gets none. EMFILE takes the default branch.
  const Case cases[] = {
      {"no such device",
       ENOENT,
       {},
       "No such file or directory\n  Is the CAT adaptor plugged in? "
       "`ls /dev/serial/by-id` lists the serial adaptors; set com1 to the radio's."},
      {"not in the group",
       EACCES,
       {"dialout", false, false},
       "Permission denied\n  /dev/ttyUSB0 belongs to group dialout and you are not in "
       "it: sudo usermod -aG dialout $USER, then log out and in again."},
      {"added, not yet logged in again",
       EACCES,
       {"dialout", false, true},
       "Permission denied\n  You were added to group dialout after this login began: "
       "log out and in again (or run `newgrp dialout`)."},
      {"in the group, mode without it",
       EACCES,
       {"uucp", true, true},
       "Permission denied\n  Group uucp may not read and write /dev/ttyUSB0: see "
       "`ls -l /dev/ttyUSB0`."},
      {"device not looked at", EACCES, {}, "Permission denied"},
      {"held by another program",
       EWOULDBLOCK,
       {},
       "Resource temporarily unavailable\n  Another program has the port (a second "
       "korvel, rigctld, a terminal program): `fuser -v /dev/ttyUSB0` shows which."},
      {"busy",
       EBUSY,
       {},
       "Device or resource busy\n  Another program has the port (a second korvel, "
       "rigctld, a terminal program): `fuser -v /dev/ttyUSB0` shows which."},
      {"no hardware",
       EIO,
       {},
       "Input/output error\n  No serial port answers at /dev/ttyUSB0. A USB adaptor is "
       "/dev/ttyUSB0 or /dev/ttyACM0: `ls /dev/serial/by-id`; set com1 to it."},
      {"not a tty",
       ENOTTY,
       {},
       "Inappropriate ioctl for device\n  /dev/ttyUSB0 is not a serial line: set com1 to "
       "the CAT adaptor's device (`ls /dev/serial/by-id`)."},
      {"no remedy known", EMFILE, {}, "Too many open files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Whole strings are compared, so the rows without a remedy also prove that no line break or
    // indent trails the reason.
    EXPECT_EQ(
        serial_open_failure_text(1, "KORVEL_COM1=/dev/ttyUSB0", "/dev/ttyUSB0", c.err, c.access),
        head + c.expected);
  }
}

TEST(SerialOpenFailure, ThePortNamesItsOwnSetting) {
  // The setting text is printed as handed in, while COM2 in the head and com2 in the advice are
  // derived from the port number. ENXIO is used because its advice names the key.
  EXPECT_EQ(
      serial_open_failure_text(2, "com2 not set, default /dev/ttyS1", "/dev/ttyS1", ENXIO, {}),
      "korvel: COM2 (com2 not set, default /dev/ttyS1): cannot open /dev/ttyS1: No such "
      "device or address\n  No serial port answers at /dev/ttyS1. A USB adaptor is "
      "/dev/ttyUSB0 or /dev/ttyACM0: `ls /dev/serial/by-id`; set com2 to it.");
}

TEST(SerialOpenFailure, DeviceAccessReadsTheRealGroups) {
  // /dev/null belongs to root's group; this process either is root or is not in it.
  const DeviceAccess null = device_access("/dev/null");
  EXPECT_EQ(null.group, "root");
  // Root's group has gid 0, so the effective gid can be compared with 0 directly.
  EXPECT_EQ(null.process_has_group, getegid() == 0 || getuid() == 0);
  // The path does not exist, so stat fails and the lookup returns before it reads any group; the
  // empty name is what keeps a remedy from being printed.
  EXPECT_EQ(device_access("/nonexistent/ttyUSB0").group, "");
}

}  // namespace
}  // namespace korvel
