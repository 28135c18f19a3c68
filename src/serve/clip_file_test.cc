// A clip's file opened beneath its folder: a name as a journal gives it, and
// nothing else, whatever the name or the folder holds.
#include "serve/clip_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::TempDir;

TEST(ClipFile, AClipsNameIsRelativeWithPlainParts) {
  const struct Case {
    std::string name;
    bool sound;
  } cases[] = {
      {"2027-01-04/145.5000_070153.opus", true},
      {"a.opus", true},
      {"2027-01-04/145.5000_070153-2.opus", true},
      {"..a/b..", true},
      {"", false},
      {"/etc/passwd", false},
      {"../j.csv", false},
      {"2027-01-04/../../j.csv", false},
      {"2027-01-04/..", false},
      {"./a.opus", false},
      {"2027-01-04//a.opus", false},
      {"2027-01-04/", false},
      {"a\nb.opus", false},
      {std::string("a\0b.opus", 8), false},
      {std::string(kLongestClipName + 1, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(clip_name_sound(c.name), c.sound) << c.name;
}

TEST(ClipFile, OpensARegularFileBeneathTheFolderAndNothingOutOfIt) {
  const TempDir dir;
  const std::string clips = dir / "clips";
  ASSERT_EQ(::mkdir(clips.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((clips + "/day").c_str(), 0700), 0);
  std::ofstream(clips + "/day/a.opus") << "OggS clip";
  std::ofstream(dir / "secret.txt") << "not a clip";
  ASSERT_EQ(::symlink((dir / "secret.txt").c_str(), (clips + "/day/out.opus").c_str()), 0);
  ASSERT_EQ(::symlink("../../secret.txt", (clips + "/day/up.opus").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path().c_str(), (clips + "/away").c_str()), 0);
  ASSERT_EQ(::mkfifo((clips + "/day/fifo.opus").c_str(), 0600), 0);

  const std::optional<OpenClip> a = open_clip(clips, "day/a.opus");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size, 9u);
  char head[4];
  EXPECT_EQ(::pread(a->fd, head, 4, 0), 4);
  EXPECT_EQ(std::string(head, 4), "OggS");
  ::close(a->fd);

  for (const char* hostile : {
           "day/out.opus",      // a symlink to a file outside
           "day/up.opus",       // a relative symlink that climbs out
           "away/secret.txt",   // a symlinked folder that leads out
           "day/fifo.opus",     // no regular file (and no open that blocks)
           "day",               // a folder
           "day/missing.opus",  // not there
           "../secret.txt",     // a name no journal gives
           "/etc/passwd",
       }) {
    const std::optional<OpenClip> c = open_clip(clips, hostile);
    EXPECT_FALSE(c) << hostile;
    if (c) ::close(c->fd);
  }
  EXPECT_FALSE(open_clip(dir / "nowhere", "day/a.opus"));
  EXPECT_FALSE(open_clip("", "day/a.opus"));

  // Where the kernel has no openat2: no symlink at all, in or out.
  const int folder = ::open(clips.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::symlink("a.opus", (clips + "/day/in.opus").c_str()), 0);
  for (const auto& [name, opens] : {std::pair{"day/a.opus", true},
                                    {"day/out.opus", false},
                                    {"day/up.opus", false},
                                    {"day/in.opus", false},
                                    {"away/secret.txt", false},
                                    {"day/missing.opus", false}}) {
    const int fd = open_without_links(folder, name);
    EXPECT_EQ(fd >= 0, opens) << name;
    if (fd >= 0) ::close(fd);
  }
  ::close(folder);
}

}  // namespace
}  // namespace korvel
