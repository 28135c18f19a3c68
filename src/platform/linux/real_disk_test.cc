/*
 * Runs Disk against real files, FIFOs and devices, and checks the errno mapping and the note text
 * directly with tables of cases. Each fixture test gets its own directory and its own Disk, so
 * handles start from 1 again. Working directory and host notes belong to the whole process
 * instead: a test that changes the first puts it elsewhere afterwards, and the one that counts
 * notes empties them beforehand. Where the system lacks a needed device, or root ignores
 * permissions, a test skips.
 */
#include "platform/linux/real_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/errors.h"
#include "platform/linux/host/host_notes.h"
#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::TempDir;

using testing::read_whole;

// The temporary stream closes at the end of the statement, so the content is in the file before a
// test opens it.
void make_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// `disk` is declared after `dir` and so destroyed first, closing whatever a test left open before
// the directory object goes. The file "plain" also serves as a path component that is not a
// directory.
class DiskTest : public ::testing::Test {
 protected:
  DiskTest() { make_file(dir / "plain", "x"); }
  TempDir dir;
  Disk disk;
};

TEST_F(DiskTest, WrittenBytesReadBackUnchanged) {
  // The length is given because the NUL would otherwise end the literal: 8 bytes up to the line
  // feed, 5 for the quoted part and comma, 3 control or high bytes and 4 for " end" make 20.
  const std::string content("145.01\r\n\"FM\",\x00\xFF\x1A end", 20);
  int h = 0;
  ASSERT_EQ(disk.open_write(dir / "RESULTS.TXT", h), 0);
  EXPECT_GE(h, 1);
  ASSERT_EQ(disk.write(h, content), 0);
  disk.close(h);
  EXPECT_EQ(read_whole(dir / "RESULTS.TXT"), content);

  ASSERT_EQ(disk.open_read(dir / "RESULTS.TXT", h), 0);
  std::string got, part;
  // 20 bytes in steps of 7 come as 7, 7 and 6; the fourth read is empty and ends the loop.
  do {
    ASSERT_EQ(disk.read(h, 7, part), 0);
    EXPECT_LE(part.size(), 7u);
    got += part;
  } while (!part.empty());
  EXPECT_EQ(got, content);
  disk.close(h);
}

TEST_F(DiskTest, OpeningForWritingEmptiesTheFile) {
  // Longer than what is written next, so a file that was not emptied would show its old tail after
  // "new".
  make_file(dir / "old.csv", "a much longer earlier content");
  int h = 0;
  ASSERT_EQ(disk.open_write(dir / "old.csv", h), 0);
  ASSERT_EQ(disk.write(h, "new"), 0);
  disk.close(h);
  EXPECT_EQ(read_whole(dir / "old.csv"), "new");
}

TEST_F(DiskTest, NamesAreTakenLiterally) {
  // No expansion of any kind: the file is made with exactly this name, here.
  const std::string odd = "~ $HOME *.txt";
  // The name has no slash, so it lands in the working directory, which must be the test's own.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  int h = 0;
  ASSERT_EQ(disk.open_write(odd, h), 0);
  disk.close(h);
  struct stat st {};
  EXPECT_EQ(stat((dir / odd).c_str(), &st), 0);
  // The working directory is shared by the whole process; later tests should not run inside this
  // temporary one.
  ASSERT_EQ(chdir("/"), 0);
}

TEST_F(DiskTest, HandlesAreSmallNumbersReusedAfterClose) {
  int a = 0, b = 0, c = 0;
  ASSERT_EQ(disk.open_write(dir / "a", a), 0);
  ASSERT_EQ(disk.open_read(dir / "plain", b), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  disk.close(a);
  // Handle 2 is still open, so getting 1 shows that the gap is filled and numbers do not just
  // count up.
  ASSERT_EQ(disk.open_write(dir / "c", c), 0);
  EXPECT_EQ(c, 1);
  disk.close_all();
  EXPECT_EQ(disk.open_count(), 0);
  std::string out;
  // Handles 1 and 2 were both valid before close_all(), so these calls show that it forgot them.
  EXPECT_EQ(disk.write(1, "x"), kBadFileNameOrNumber);
  EXPECT_EQ(disk.read(2, 1, out), kBadFileNameOrNumber);
}

TEST_F(DiskTest, FailedOpensGiveThePcErrorCodes) {
  // Nothing opens the other end, so an open that blocks would hang the test here.
  mkfifo((dir / "fifo").c_str(), 0600);
  struct Case {
    const char* what;
    bool writing;
    std::string name;
    int want;
  };
  // The name of 300 letters passes the 255 bytes Linux file systems commonly allow, giving
  // ENAMETOOLONG. The NUL case passes its length, 6, or the string would stop at "ok".
  const Case cases[] = {
      {"write, missing directory", true, dir / "no-such-dir/SCAN.TXT", kPathNotFound},
      {"write, a file used as a directory", true, dir / "plain/SCAN.TXT", kPathNotFound},
      {"write, a directory", true, dir.path(), kPathFileAccessError},
      {"write, empty name", true, "", kBadFileName},
      {"write, name with a NUL byte", true, std::string("ok\0bad", 6), kBadFileName},
      {"write, name too long", true, dir / std::string(300, 'N'), kBadFileName},
      {"write, FIFO without a reader", true, dir / "fifo", kPathFileAccessError},
      {"read, missing file", false, dir / "SCAN.TXT", kFileNotFound},
      {"read, missing directory", false, dir / "no-such-dir/SCAN.TXT", kPathNotFound},
      {"read, a file used as a directory", false, dir / "plain/SCAN.TXT", kPathNotFound},
      {"read, a directory", false, dir.path(), kPathFileAccessError},
      {"read, a FIFO (would block)", false, dir / "fifo", kPathFileAccessError},
      {"read, empty name", false, "", kBadFileName},
  };
  for (const Case& c : cases) {
    // Starts at -1, which is no handle, so a failed open that touched it would be noticed.
    int h = -1;
    const int got = c.writing ? disk.open_write(c.name, h) : disk.open_read(c.name, h);
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(h, -1) << c.what << ": no handle on failure";
  }
  // Files that were opened and then refused, such as the directory and the FIFO, must not stay in
  // the table.
  EXPECT_EQ(disk.open_count(), 0);
  // The NUL case must not have made a file called "ok".
  struct stat st {};
  EXPECT_NE(stat("ok", &st), 0);
}

TEST_F(DiskTest, PermissionDenied) {
  // sysfs refuses new files even to root.
  struct stat st {};
  // Looks for an entry inside /sys, since a bare /sys directory may exist with nothing mounted on
  // it.
  if (stat("/sys/kernel", &st) != 0) GTEST_SKIP() << "no /sys here";
  int h = -1;
  EXPECT_EQ(disk.open_write("/sys/korvel-results.txt", h), kPermissionDenied);
}

TEST_F(DiskTest, ReadOnlyDirectory) {
  // Mode 0500 lets the owner list and enter the directory but not create files in it.
  ASSERT_EQ(mkdir((dir / "ro").c_str(), 0500), 0);
  if (access((dir / "ro").c_str(), W_OK) == 0) GTEST_SKIP() << "permissions do not bind for root";
  int h = -1;
  EXPECT_EQ(disk.open_write(dir / "ro/SCAN.TXT", h), kPermissionDenied);
}

TEST_F(DiskTest, FullDiskAndDevices) {
  int h = 0;
  // /dev/full opens normally and then answers every write with ENOSPC, so a full disk can be had
  // without filling one.
  if (disk.open_write("/dev/full", h) != 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(disk.write(h, "145.01\r\n"), kDiskFull);
  disk.close(h);
  // A character device reads as far as it has something, without blocking.
  ASSERT_EQ(disk.open_read("/dev/null", h), 0);
  // Not empty at first, to show that read() clears `out` even when no byte arrives.
  std::string out = "stale";
  EXPECT_EQ(disk.read(h, 100, out), 0);
  EXPECT_EQ(out, "");
}

// ENOENT appears twice because it is the one errno whose code depends on `writing`. ELOOP and
// EISDIR have no case of their own and check the default.
TEST(DiskErrorCodes, ErrnoMapping) {
  struct Case {
    int err;
    bool writing;
    int want;
  };
  const Case cases[] = {
      {ENOENT, false, kFileNotFound},
      {ENOENT, true, kPathNotFound},
      {ENOTDIR, true, kPathNotFound},
      {EACCES, true, kPermissionDenied},
      {EPERM, false, kPermissionDenied},
      {EROFS, true, kPermissionDenied},
      {EISDIR, true, kPathFileAccessError},
      {ENAMETOOLONG, true, kBadFileName},
      {EINVAL, true, kBadFileName},
      {EMFILE, false, kTooManyFiles},
      {ENFILE, true, kTooManyFiles},
      {ENOSPC, true, kDiskFull},
      {EDQUOT, true, kDiskFull},
      {EIO, false, kDeviceIoError},
      {ELOOP, false, kPathFileAccessError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(disk_error_code(c.err, c.writing), c.want) << strerror(c.err);
  }
}

// The text is built from the arguments alone, so the path need not exist. EISDIR has no advice, so
// its note must be a single line without a trailing newline.
TEST(DiskFailureText, ReasonAndRemedy) {
  struct Case {
    const char* doing;
    int err;
    std::string expected;
  };
  const Case cases[] = {
      {"create", ENOENT,
       "korvel: cannot create /scans/2m/LOG.TXT: No such file or directory\n"
       "  The directory /scans/2m does not exist."},
      {"read", ENOENT,
       "korvel: cannot read /scans/2m/LOG.TXT: No such file or directory\n"
       "  Names keep their letter case on Linux: `ls /scans/2m` shows what is there."},
      {"create", EACCES,
       "korvel: cannot create /scans/2m/LOG.TXT: Permission denied\n"
       "  You may not write in /scans/2m: type a name in a directory of yours, such as "
       "/tmp/log.txt."},
      {"read", EACCES,
       "korvel: cannot read /scans/2m/LOG.TXT: Permission denied\n"
       "  You may not read it: see `ls -l /scans/2m/LOG.TXT`."},
      {"create", EROFS,
       "korvel: cannot create /scans/2m/LOG.TXT: Read-only file system\n"
       "  /scans/2m is on a read-only disk: type a name elsewhere, such as /tmp/log.txt."},
      {"write", ENOSPC,
       "korvel: cannot write /scans/2m/LOG.TXT: No space left on device\n"
       "  The disk is full: `df -h /scans/2m` shows its room."},
      {"create", EISDIR, "korvel: cannot create /scans/2m/LOG.TXT: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(disk_failure_text(c.doing, "/scans/2m/LOG.TXT", c.err), c.expected);
  }
}

TEST_F(DiskTest, FailuresLeaveANoteWithTheFullPath) {
  // Drops notes left by earlier tests in this process, which would upset the count below.
  take_host_notes();
  int h = -1;
  EXPECT_EQ(disk.open_write(dir / "no-such-dir/LOG.TXT", h), kPathNotFound);
  const std::vector<std::string> notes = take_host_notes();
  // Stops the test on a wrong count, because notes[0] is read next.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], disk_failure_text("create", dir / "no-such-dir/LOG.TXT", ENOENT));

  // A relative name is shown in the directory it was opened from.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The parent of a bare name is ".", which exists, so the code is "File not found" and not "Path
  // not found".
  EXPECT_EQ(disk.open_read("korvel-no-such-scan.txt", h), kFileNotFound);
  EXPECT_EQ(take_host_notes(), std::vector<std::string>{disk_failure_text(
                                   "read", std::string(cwd) + "/korvel-no-such-scan.txt", ENOENT)});

  if (disk.open_write("/dev/full", h) != 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(take_host_notes(), std::vector<std::string>{}) << "a good open leaves no note";
  // write() gets only a handle, so the path in this note comes from the name kept at the open.
  EXPECT_EQ(disk.write(h, "145.01\r\n"), kDiskFull);
  EXPECT_EQ(take_host_notes(),
            std::vector<std::string>{disk_failure_text("write", "/dev/full", ENOSPC)});
}

}  // namespace
}  // namespace korvel
