// The plain helpers: trimming, lines and the scope guard.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/lines.h"
#include "base/scope_exit.h"
#include "base/trim.h"

namespace korvel {
namespace {

// The third row is nothing but blanks, so either trim alone must empty it without running past the
// other end.
TEST(TrimTest, DropsOnlyTheGivenCharactersAtTheEdges) {
  struct Case {
    std::string_view text;
    // A set of characters, not a sequence: with " \t\r" both the tab and the blank before the x
    // go, whatever their order.
    std::string_view drop;
    std::string_view start, end, both;
  };
  for (const Case& c : {
           Case{"  a b  ", " ", "a b  ", "  a b", "a b"},
           Case{"", " ", "", "", ""},
           Case{"    ", " ", "", "", ""},
           Case{"\t x\r", " ", "\t x\r", "\t x\r", "\t x\r"},  // blanks only, by default
           Case{"\t x\r", " \t\r", "x\r", "\t x", "x"},
       }) {
    EXPECT_EQ(trim_start(c.text, c.drop), c.start) << '"' << c.text << '"';
    EXPECT_EQ(trim_end(c.text, c.drop), c.end) << '"' << c.text << '"';
    EXPECT_EQ(trim(c.text, c.drop), c.both) << '"' << c.text << '"';
  }
}

// A "\n" closes a line rather than parting two, so "a" and "a\n" give the same result and "\n"
// alone is one empty line.
TEST(SplitLinesTest, CutsAtEachLineEndAndKeepsAnUnendedLastLine) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string_view text;
    Lines lines;
  };
  // Only "\n" ends a line: a "\r" before it stays.
  for (const Case& c : {
           Case{"", {}},
           Case{"\n", {""}},
           Case{"a", {"a"}},
           Case{"a\n", {"a"}},
           Case{"a\n\nb", {"a", "", "b"}},
           Case{"a\r\nb\n", {"a\r", "b"}},
       }) {
    EXPECT_EQ(split_lines(c.text), c.lines) << '"' << c.text << '"';
  }
}

TEST(ScopeExitTest, RunsWhenTheScopeIsLeftByAnException) {
  int runs = 0;
  try {
    // Unwinding destroys the guard before the handler is entered, so the count is already 1 inside
    // the catch.
    const ScopeExit count{[&] { ++runs; }};
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
    EXPECT_EQ(runs, 1);
  }
  {
    const ScopeExit count{[&] { ++runs; }};
    // Still the 1 left by the first guard: making a second one must not run its function.
    EXPECT_EQ(runs, 1) << "not before the scope ends";
  }
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace korvel
