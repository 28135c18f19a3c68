// The live stream's Ogg Opus: a chain of one link a transmission that a
// player decodes to each transmission's length and pitch, with pages that
// come while the sound does, not only at its end.
#include "audio/opus_stream.h"

#include <gtest/gtest.h>
#include <opusfile.h>

#include <vector>

#include "testing/sine_tone.h"
#include "testing/tone_probe.h"

namespace korvel {
namespace {

constexpr int kRate = 16000;

std::vector<std::int16_t> tone(double hz, double seconds) {
  return testing::sine_tone(hz, seconds, kRate);
}

/// Writes `x` in 20 ms pieces, as the capture hands it on; the bytes of pages
/// made before its last second are added to `early`.
void write_in_pieces(OpusStream& s, const std::vector<std::int16_t>& x, std::string& pages,
                     std::size_t& early) {
  const std::size_t piece = kRate / 50;
  for (std::size_t at = 0; at < x.size(); at += piece) {
    const std::size_t before = pages.size();
    ASSERT_EQ(s.write(std::span(x).subspan(at, std::min(piece, x.size() - at)), pages), "");
    if (at + kRate < x.size()) early += pages.size() - before;
  }
}

TEST(OpusStream, EachTransmissionIsALinkOfTheChainWithItsLengthAndPitch) {
  OpusStream s(kRate);
  std::string pages;
  const struct { double hz, seconds; } sent[] = {{400, 1.6}, {500, 2.5}};
  for (const auto& t : sent) {
    const std::size_t start = pages.size();
    ASSERT_EQ(s.begin("145.5000 MHz", pages), "");
    ASSERT_TRUE(s.begun());
    // The headers go out at once: a listener knows the stream before its sound.
    const std::string head = pages.substr(start);
    ASSERT_TRUE(head.starts_with("OggS"));
    EXPECT_NE(head.find("OpusHead"), std::string::npos);
    EXPECT_NE(head.find("OpusTags"), std::string::npos);
    std::size_t early = 0;
    write_in_pieces(s, tone(t.hz, t.seconds), pages, early);
    EXPECT_GT(early, 1000u) << "pages must come while the transmission goes on";
    ASSERT_EQ(s.end(pages), "");
    EXPECT_FALSE(s.begun());
  }

  int error = 0;
  OggOpusFile* f =
      op_open_memory(reinterpret_cast<const unsigned char*>(pages.data()), pages.size(), &error);
  ASSERT_NE(f, nullptr) << "error " << error;
  ASSERT_EQ(op_link_count(f), 2);
  EXPECT_NE(op_serialno(f, 0), op_serialno(f, 1));
  for (int link = 0; link < 2; ++link) {
    SCOPED_TRACE(link);
    EXPECT_NEAR(static_cast<double>(op_pcm_total(f, link)) / 48000, sent[link].seconds, 0.02);
  }
  std::vector<std::int16_t> pcm[2];
  std::int16_t buf[5760];
  for (int li, n; (n = op_read(f, buf, 5760, &li)) > 0;) {
    pcm[li].insert(pcm[li].end(), buf, buf + n);
  }
  op_free(f);
  for (int link = 0; link < 2; ++link) {
    SCOPED_TRACE(link);
    ASSERT_GT(pcm[link].size(), 60000u);
    const std::span<const std::int16_t> middle(pcm[link].data() + 24000, 24000);
    const double want = sent[link].hz, other = sent[1 - link].hz;
    EXPECT_GT(testing::tone_power(middle, want, 48000),
              100 * testing::tone_power(middle, other, 48000));
  }
}

TEST(OpusStream, NothingIsMadeOutsideATransmission) {
  OpusStream s(kRate);
  std::string pages;
  EXPECT_EQ(s.write(tone(400, 0.5), pages), "");
  EXPECT_EQ(s.end(pages), "");
  EXPECT_TRUE(pages.empty());
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

TEST(OpusStream, ALinkEndedEarlyOrEmptyStillEnds) {
  for (const double seconds : {0.0, 0.01, 0.3}) {
    SCOPED_TRACE(seconds);
    OpusStream s(kRate);
    std::string pages;
    ASSERT_EQ(s.begin("x", pages), "");
    if (seconds > 0) {
      ASSERT_EQ(s.write(tone(400, seconds), pages), "");
    }
    EXPECT_EQ(s.end(pages), "");
    EXPECT_FALSE(s.begun());
    ASSERT_EQ(s.begin("y", pages), "");
    EXPECT_EQ(s.end(pages), "");
  }
}

}  // namespace
}  // namespace korvel
