// A clip's file: Ogg Opus that decodes to the same length and pitch, never
// written over a file that is there, and gone when it could not be written.
#include "audio/opus_file.h"

#include <gtest/gtest.h>
#include <opusfile.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "testing/real_test_support.h"
#include "testing/sine_tone.h"
#include "testing/tone_probe.h"

namespace korvel {
namespace {

constexpr int kRate = 16000;

std::vector<std::int16_t> tone(double hz, double seconds) {
  return testing::sine_tone(hz, seconds, kRate);
}

/// The file decoded at 48 kHz mono, as players hear it.
std::vector<std::int16_t> decode(const std::string& path) {
  int error = 0;
  OggOpusFile* f = op_open_file(path.c_str(), &error);
  EXPECT_NE(f, nullptr) << "error " << error;
  std::vector<std::int16_t> out;
  if (f == nullptr) return out;
  std::int16_t buf[5760];
  for (int n; (n = op_read(f, buf, 5760, nullptr)) > 0;) out.insert(out.end(), buf, buf + n);
  op_free(f);
  return out;
}

TEST(OpusFile, ATwoSecondToneDecodesToTwoSecondsOfThatTone) {
  testing::TempDir dir;
  const std::string path = dir / "145.5000_070153.opus";
  ASSERT_EQ(write_opus_file(path, tone(700, 2.0), kRate, "145.5000 MHz"), "");
  const std::vector<std::int16_t> back = decode(path);
  EXPECT_NEAR(static_cast<double>(back.size()) / 48000, 2.0, 0.01);
  const std::span<const std::int16_t> middle(back.data() + 24000, 48000);
  EXPECT_GT(testing::tone_power(middle, 700, 48000), 100 * testing::tone_power(middle, 500, 48000));
  EXPECT_LT(std::filesystem::file_size(path), 10000u) << "about 3 KB a second";
}

TEST(OpusFile, AFileThatIsThereIsNeverWrittenOver) {
  testing::TempDir dir;
  const std::string path = dir / "clip.opus";
  std::ofstream(path) << "someone else's";
  EXPECT_EQ(write_opus_file(path, tone(700, 0.5), kRate, "x"), "File exists");
  std::ifstream in(path);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "someone else's");
}

TEST(OpusFile, AFolderThatIsNotThereIsSaid) {
  testing::TempDir dir;
  EXPECT_EQ(write_opus_file(dir / "gone/clip.opus", tone(700, 0.5), kRate, "x"),
            "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir / "gone/clip.opus"));
}

}  // namespace
}  // namespace korvel
