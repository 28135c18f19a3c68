// A clip begins before its step and ends after its squelch closed, and is cut
// at the longest clip.
#include "audio/clip_span.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(ClipSpan, FromTheStepsStartToTheEndOfItsHoldOrDwell) {
  struct Case {
    const char* name;
    double began, ended, longest;
    ClipSpan want;
  };
  for (const Case& c : {
           Case{"a step of 0.1 s", 99.9, 100, 120, {99.4, 100.5, false}},
           Case{"a hold of 22 s", 78, 100, 120, {77.5, 100.5, false}},
           Case{"a hold longer than the longest clip", 400, 1000, 120, {399.5, 519.5, true}},
       }) {
    SCOPED_TRACE(c.name);
    const ClipSpan got = clip_span(c.began, c.ended, c.longest);
    EXPECT_NEAR(got.from, c.want.from, 1e-9);
    EXPECT_NEAR(got.to, c.want.to, 1e-9);
    EXPECT_EQ(got.cut, c.want.cut);
  }
}

}  // namespace
}  // namespace korvel
