// A clip begins before its step and ends after its squelch closed, and is cut
// at the longest clip.
#include "audio/clip_span.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(ClipSpan, FromTheStepsStartToTheEndOfItsHoldOrDwell) {
  struct Case {
    const char* name;
    double now, dwell;
    bool held;
    double on_air, resume, longest;
    ClipSpan want;
  };
  for (const Case& c : {
           Case{"a step", 100, 0.1, false, 0, 0, 120, {99.4, 100.5, false}},
           Case{"a hold of 20 s, resume 2 s", 100, 0.1, true, 20, 2, 120, {77.4, 100.5, false}},
           Case{"a hold longer than the longest clip",
                1000,
                0.1,
                true,
                600,
                2,
                120,
                {397.4, 517.4, true}},
       }) {
    SCOPED_TRACE(c.name);
    const ClipSpan got = clip_span(c.now, c.dwell, c.held, c.on_air, c.resume, c.longest);
    EXPECT_NEAR(got.from, c.want.from, 1e-9);
    EXPECT_NEAR(got.to, c.want.to, 1e-9);
    EXPECT_EQ(got.cut, c.want.cut);
  }
}

}  // namespace
}  // namespace korvel
