// A Range header against a file's size: the bytes a player asks for, the
// whole file for what is no single byte range, 416 for what lies past the end.
#include "serve/byte_range.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using A = ByteRange::Answer;

TEST(ByteRange, EachHeaderGetsItsBytesOrTheWholeFileOrNone) {
  struct Case {
    const char* header;
    uint64_t size;
    A answer;
    uint64_t first;
    uint64_t length;
  };
  const Case cases[] = {
      {"", 1000, A::whole, 0, 0},
      {"bytes=0-99", 1000, A::part, 0, 100},
      {"bytes=100-199", 1000, A::part, 100, 100},
      {"bytes=999-999", 1000, A::part, 999, 1},
      {"bytes=500-", 1000, A::part, 500, 500},
      {"bytes=900-5000", 1000, A::part, 900, 100},  // the end cut to the file's
      {"bytes=-100", 1000, A::part, 900, 100},
      {"bytes=-5000", 1000, A::part, 0, 1000},  // more than there is: the whole as a part
      {"bytes=0-", 1000, A::part, 0, 1000},     // what Chromium asks first
      {"Bytes = 10 - 19 ", 1000, A::part, 10, 10},
      {"bytes=0-99999999999999999999999", 1000, A::part, 0, 1000},  // past 64 bits
      // Past the end, or nothing to give: 416.
      {"bytes=1000-", 1000, A::unsatisfiable, 0, 0},
      {"bytes=1000-1005", 1000, A::unsatisfiable, 0, 0},
      {"bytes=99999999999999999999999-", 1000, A::unsatisfiable, 0, 0},
      {"bytes=-0", 1000, A::unsatisfiable, 0, 0},
      {"bytes=0-", 0, A::unsatisfiable, 0, 0},
      {"bytes=-10", 0, A::unsatisfiable, 0, 0},
      // No single byte range: ignored, the whole file is sent.
      {"bytes=0-9,20-29", 1000, A::whole, 0, 0},
      {"bytes=20-10", 1000, A::whole, 0, 0},
      {"bytes=-", 1000, A::whole, 0, 0},
      {"bytes=a-b", 1000, A::whole, 0, 0},
      {"bytes=5", 1000, A::whole, 0, 0},
      {"bytes=+5-9", 1000, A::whole, 0, 0},
      {"items=0-9", 1000, A::whole, 0, 0},
      {"bytes0-9", 1000, A::whole, 0, 0},
  };
  for (const Case& c : cases) {
    const ByteRange r = byte_range(c.header, c.size);
    EXPECT_EQ(r.answer, c.answer) << '"' << c.header << "\" of " << c.size;
    if (c.answer != A::part) continue;
    EXPECT_EQ(r.first, c.first) << c.header;
    EXPECT_EQ(r.length, c.length) << c.header;
  }
}

}  // namespace
}  // namespace korvel
