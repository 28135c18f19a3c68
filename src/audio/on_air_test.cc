/*
 * Feeds OnAir scripted scan events and reads the transmissions back as a sender would, with next
 * followed by sent_to. The table covers merging, tails and holds. The separate tests cover queries
 * in the gaps, forgetting spans already sent, and the limit on waiting ones.
 */
#include "audio/on_air.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvel {
namespace {

/// One event the scan tells: a hit (plain or opening a hold), a hold's end, the run's end.
struct Event {
  // hit and hold both go to OnAir::hit and differ only in its `holds` argument.
  enum { hit, hold, hold_end, run_end } what;
  double now;
};

struct AirCase {
  const char* name;
  std::vector<Event> events;
  std::vector<AirSpan> on_air;
  long dropped = 0;
};

// Shifts each start: a hit told at 10 is on air from 9.9.
constexpr double kDwell = 0.1;

TEST(OnAir, TransmissionsFromTheScansEvents) {
  // In the second case the hits give 9.9 to 10.5, 10.05 to 10.65 and 10.2 to 10.8; each begins
  // before the last ends, so one span, 9.9 to 10.8, is left.
  const std::vector<AirCase> cases = {
      {"a hit is its dwell and the tail", {{Event::hit, 10}}, {{9.9, 10.5}}},
      {"hits on the next steps within the tail are one transmission",
       {{Event::hit, 10}, {Event::hit, 10.15}, {Event::hit, 10.3}},
       {{9.9, 10.8}}},
      {"hits further apart are two",
       {{Event::hit, 10}, {Event::hit, 12}},
       {{9.9, 10.5}, {11.9, 12.5}}},
      {"a hold is on air from its step to its end and the tail",
       {{Event::hold, 10}, {Event::hold_end, 14}},
       {{9.9, 14.5}}},
      {"a hold not yet ended stays open", {{Event::hold, 10}}, {{9.9, kOpenEnd}}},
      {"the run's end closes a hold without the tail",
       {{Event::hold, 10}, {Event::run_end, 12}},
       {{9.9, 12}}},
      {"a hold's end without a hold changes nothing",
       {{Event::hit, 10}, {Event::hold_end, 11}},
       {{9.9, 10.5}}},
      {"a hit right after a hold's end goes on with it",
       {{Event::hold, 10}, {Event::hold_end, 14}, {Event::hit, 14.4}},
       {{9.9, 14.9}}},
  };
  for (const AirCase& c : cases) {
    SCOPED_TRACE(c.name);
    OnAir air;
    for (const Event& e : c.events) {
      if (e.what == Event::hit || e.what == Event::hold)
        air.hit(e.now, kDwell, e.what == Event::hold);
      if (e.what == Event::hold_end) air.hold_ended(e.now);
      if (e.what == Event::run_end) air.run_ended(e.now);
    }
    std::vector<AirSpan> got;
    double t = 0;
    while (const auto span = air.next(t)) {
      got.push_back(*span);
      // Going on would set t to infinity, and sent_to would then discard a hold still under way.
      if (span->to == kOpenEnd) break;
      t = span->to;
      air.sent_to(t);
    }
    // Fatal on a mismatch, because the loop below indexes both vectors by the same i.
    ASSERT_EQ(got.size(), c.on_air.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].from, c.on_air[i].from, 1e-9) << i;
      // Infinity minus infinity is NaN, so open ends are matched by equality and only finite ones
      // by distance.
      EXPECT_EQ(got[i].to == kOpenEnd, c.on_air[i].to == kOpenEnd) << i;
      if (c.on_air[i].to != kOpenEnd) {
        EXPECT_NEAR(got[i].to, c.on_air[i].to, 1e-9) << i;
      }
    }
    EXPECT_EQ(air.dropped(), c.dropped);
  }
}

TEST(OnAir, NothingIsOnAirBetweenTransmissionsOrAfterThem) {
  OnAir air;
  air.hit(10, kDwell, false);
  air.hit(20, kDwell, false);
  // In the quiet between them the next one is the later transmission, not the earlier.
  ASSERT_TRUE(air.next(15).has_value());
  EXPECT_NEAR(air.next(15)->from, 19.9, 1e-9);
  // Midway through a transmission it is still the one under way.
  EXPECT_NEAR(air.next(10.2)->from, 9.9, 1e-9);
  // 20.5 is exactly the second span's end, 20 plus the tail, and counts as over.
  EXPECT_FALSE(air.next(20.5).has_value());
  air.sent_to(20.5);
  // Asking from 0 would find any span still queued, so this shows the queue is empty.
  EXPECT_FALSE(air.next(0).has_value());
}

TEST(OnAir, ASlowSenderLosesTheOldestTransmissions) {
  OnAir air(2);
  air.hit(10, kDwell, false);
  air.hit(20, kDwell, false);
  air.hit(30, kDwell, false);
  // The third hit exceeds the limit of two, so the span from 9.9 goes.
  EXPECT_EQ(air.dropped(), 1);
  ASSERT_TRUE(air.next(0).has_value());
  EXPECT_NEAR(air.next(0)->from, 19.9, 1e-9);
}

}  // namespace
}  // namespace korvel
