// Names as korvel writes them (any bytes) made into XML character data.
#include "report/xml_text.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/well_formed_xml.h"

namespace korvel {
namespace {

// The number of replacements shows how the bytes were read. U+FFFE is a whole sequence that XML
// forbids, so its three bytes give one; the surrogate ED A0 80 fails at its second byte, and each
// of its three bytes then gives its own.
TEST(XmlTextTest, EscapesMarkupAndReplacesWhatXmlCannotHold) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    const char* name;
    // A std::string, since the NUL case has a zero byte in its middle and needs its length of 3
    // given.
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "band.dat", "band.dat"},
      {"markup", "a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d'"},
      {"tab, line feed, carriage return", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"UTF-8 of two, three and four bytes", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\xBB",
       "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\xBB"},
      {"Latin-1 byte", "caf\xE9.dat", "caf" + r + ".dat"},
      {"ESC", "a\x1b[1mb", "a" + r + "[1mb"},
      {"NUL", std::string("a\0b", 3), "a" + r + "b"},
      {"DEL is allowed", "a\x7f", "a\x7f"},
      {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", r + r},
      {"U+FFFD itself stays", r, r},
      {"a surrogate", "\xED\xA0\x80", r + r + r},
      {"an overlong slash", "\xC0\xAF", r + r},
      {"an overlong of three bytes", "\xE0\x80\xAF", r + r + r},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"cut short at the end", "ab\xE2\x82", "ab" + r + r},
      {"a lone continuation byte", "\x80x", r + "x"},
      {"the last character allowed", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    const std::string got = xml_text(c.in);
    EXPECT_EQ(got, c.out) << c.name;
    // The same result must serve as attribute value and as element text; d' may keep its
    // apostrophe because the attribute stands in double quotes.
    EXPECT_EQ(testing::xml_errors("<t a=\"" + got + "\">" + got + "</t>"), "") << c.name;
  }
}

TEST(XmlTextTest, EveryByteAloneAndEveryPairGiveWellFormedXml) {
  std::string all;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      all += static_cast<char>(a);
      all += static_cast<char>(b);
      // The space keeps pairs apart: C3 A9 stays one character, while a lead byte of a longer
      // sequence is always cut short.
      all += ' ';
    }
  }
  EXPECT_EQ(testing::xml_errors("<t>" + xml_text(all) + "</t>"), "");
}

}  // namespace
}  // namespace korvel
