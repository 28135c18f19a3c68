// The ring places samples in time: a span is cut whole, asked again when it is
// not all there yet, or lost when it was overwritten or fell in a gap.
#include "audio/sample_ring.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <thread>

namespace korvel {
namespace {

constexpr int kRate = 1000;

/// Pushes n samples numbered from `first`, the last ending at t_end.
void push_numbers(SampleRing& ring, int first, int n, double t_end) {
  std::vector<std::int16_t> v(static_cast<std::size_t>(n));
  std::iota(v.begin(), v.end(), static_cast<std::int16_t>(first));
  ring.push(v, t_end);
}

TEST(SampleRing, ASpanIsCutByTheTimeOfItsSamples) {
  SampleRing ring(kRate, 2.0);
  push_numbers(ring, 0, 1000, 10.0);    // samples 0..999 sounded from 9.0 to 10.0
  push_numbers(ring, 1000, 500, 10.5);  // 1000..1499 from 10.0 to 10.5
  struct Case {
    double from, to;
    SampleRing::Cut cut;
    int first, count;
  };
  for (const Case& c : {Case{9.5, 10.2, SampleRing::Cut::whole, 500, 700},
                        Case{9.0, 9.001, SampleRing::Cut::whole, 0, 1},
                        Case{10.4, 10.6, SampleRing::Cut::not_yet, 0, 0},
                        Case{8.4, 9.0, SampleRing::Cut::lost, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
    std::vector<std::int16_t> out;
    EXPECT_EQ(ring.copy(c.from, c.to, out), c.cut);
    if (c.cut != SampleRing::Cut::whole) continue;
    ASSERT_EQ(out.size(), static_cast<std::size_t>(c.count));
    EXPECT_EQ(out.front(), c.first);
    EXPECT_EQ(out.back(), c.first + c.count - 1);
  }
}

TEST(SampleRing, ASpanBegunBeforeTheFirstSampleBeginsWithIt) {
  SampleRing ring(kRate, 2.0);
  push_numbers(ring, 0, 500, 10.5);  // the source began at 10.0
  std::vector<std::int16_t> out;
  ASSERT_EQ(ring.copy(9.5, 10.2, out), SampleRing::Cut::whole);
  ASSERT_EQ(out.size(), 200u);
  EXPECT_EQ(out.front(), 0);
}

TEST(SampleRing, WhatWasOverwrittenOrBeforeAGapIsLost) {
  SampleRing ring(kRate, 1.0);
  push_numbers(ring, 0, 1000, 1.0);
  push_numbers(ring, 1000, 600, 1.6);  // the ring holds 0.6..1.6 now
  std::vector<std::int16_t> out;
  EXPECT_EQ(ring.copy(0.5, 1.0, out), SampleRing::Cut::lost);
  EXPECT_EQ(ring.copy(0.7, 1.0, out), SampleRing::Cut::whole);
  ring.gap();  // the sound server went away at 1.6 and came back at 3.0
  push_numbers(ring, 0, 100, 3.1);
  EXPECT_EQ(ring.copy(1.5, 3.05, out), SampleRing::Cut::lost);
  EXPECT_EQ(ring.copy(3.0, 3.1, out), SampleRing::Cut::whole);
  EXPECT_EQ(out.size(), 100u);
}

TEST(SampleRing, AWaiterWakesWhenItsTimeHasCome) {
  SampleRing ring(kRate, 1.0);
  push_numbers(ring, 0, 100, 0.1);
  const auto far = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::thread capture([&] {
    for (int i = 1; i <= 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      push_numbers(ring, 0, 100, 0.1 + 0.1 * i);
    }
  });
  EXPECT_TRUE(ring.wait_until_time(0.45, far));
  capture.join();
  EXPECT_FALSE(
      ring.wait_until_time(9.0, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)))
      << "a time that never comes ends at the deadline";
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

TEST(SampleRing, AReaderPlacedBeforeTheFirstSampleBeginsWithIt) {
  SampleRing ring(kRate, 1.0);
  // The scan's clock runs long before the sound server's first block.
  std::int64_t next = ring.index_at(12345.6);
  EXPECT_EQ(next, 0);
  EXPECT_EQ(ring.count(), 0);
  push_numbers(ring, 0, 200, 12346.0);
  std::vector<std::int16_t> out;
  EXPECT_EQ(ring.take(next, std::numeric_limits<std::int64_t>::max(), out), 0);
  ASSERT_EQ(out.size(), 200u);
  EXPECT_EQ(out.front(), 0);
  EXPECT_EQ(ring.count(), 200);
  // Placed once the sound has come, at a time before its first sample: nothing is gone.
  next = ring.index_at(12345.0);
  ASSERT_LT(next, 0);
  EXPECT_EQ(ring.take(next, 50, out), 0);
  ASSERT_EQ(out.size(), 50u);
  EXPECT_EQ(out.front(), 0);
}

TEST(SampleRing, AReaderTakesEachSampleOnceAndCountsWhatIsGone) {
  SampleRing ring(kRate, 1.0);  // keeps 1000 samples
  push_numbers(ring, 0, 600, 10.0);
  std::vector<std::int16_t> out;
  std::int64_t next = ring.index_at(9.5);  // sample 100
  ASSERT_EQ(next, 100);
  EXPECT_EQ(ring.take(next, next + 300, out), 0);
  ASSERT_EQ(out.size(), 300u);
  EXPECT_EQ(out.front(), 100);
  EXPECT_EQ(out.back(), 399);
  // Up to the newest, with an end still to come: the rest waits.
  EXPECT_EQ(ring.take(next, 10'000, out), 0);
  ASSERT_EQ(out.size(), 200u);
  EXPECT_EQ(out.front(), 400);
  EXPECT_EQ(next, 600);
  EXPECT_EQ(ring.take(next, 10'000, out), 0);
  EXPECT_TRUE(out.empty());
  // A slow reader: 1500 samples later its next ones are overwritten.
  push_numbers(ring, 600, 1500, 11.5);
  EXPECT_EQ(ring.take(next, 10'000, out), 500);
  ASSERT_EQ(out.size(), 1000u);
  EXPECT_EQ(out.front(), 1100);
  // A gap: what came before it is gone, even within the ring.
  next = 1900;
  ring.gap();
  push_numbers(ring, 2100, 100, 11.7);
  EXPECT_EQ(ring.take(next, 2150, out), 200);
  ASSERT_EQ(out.size(), 50u);
  EXPECT_EQ(out.front(), 2100);
  EXPECT_EQ(next, 2150);
}

}  // namespace
}  // namespace korvel
