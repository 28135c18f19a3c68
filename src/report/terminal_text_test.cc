/*
 * Feeds terminal_text a table of inputs and compares the exact text shown.
 */
#include "report/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

TEST(TerminalText, ControlsAreShownNotObeyed) {
  struct Case {
    const char* what;
    // A std::string, so that the NUL case keeps its three bytes; a char pointer would end at the
    // NUL.
    std::string text;
    std::string shown;
  };
  // Literals break after \x9B because a hex escape takes in each hex digit that follows: \x9B2
  // would be one number.
  const Case cases[] = {
      {"plain text and line ends stay", "Run 1  2m.txt\n  save 1\n", "Run 1  2m.txt\n  save 1\n"},
      {"UTF-8 stays", "K\xC3\xB6ln \xE2\x80\x94 \xF0\x9F\x93\xA1",
       "K\xC3\xB6ln \xE2\x80\x94 \xF0\x9F\x93\xA1"},
      {"escape sequence", "a\x1b[2Jb", "a\\x1b[2Jb"},
      {"carriage return, tab, bell", "x\ry\tz\a", "x\\x0dy\\x09z\\x07"},
      {"NUL does not end the text", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"C1 control in UTF-8 (CSI)",
       "a\xC2\x9B"
       "2J",
       "a\\u009b2J"},
      {"a lone byte that starts no character",
       "a\x9B"
       "2J\xFF",
       "a\\x9b2J\\xff"},
      {"a cut sequence at the end", "a\xE2\x80", "a\\xe2\\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(terminal_text(c.text), c.shown);
  }
}

}  // namespace
}  // namespace korvel
