// The names file: which lines are good and what a bad one says, and which
// name a frequency gets where entries overlap.
#include "plan/channel_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace korvel {
namespace {

TEST(ChannelNames, EachGoodLineGivesItsNameToItsFrequency) {
  struct Case {
    const char* line;
    float khz;         ///< a frequency asked for after reading the line alone
    const char* name;  ///< what it gets
  };
  for (const Case& c : {
           Case{"145.500 Calling", 145500, "Calling"},
           Case{"  145.500\t\tCalling  ", 145500, "Calling"},  // blanks around both trimmed
           Case{"145.5 Two  words", 145500, "Two  words"},     // blanks inside kept
           Case{"145.500 Calling # the FM calling channel", 145500, "Calling"},
           Case{"145.500 Calling\r", 145500, "Calling"},
           Case{"145.0125 Repeater GB3XX", 145012.5f, "Repeater GB3XX"},
           Case{"118-137 Air band", 118000, "Air band"},  // a range's ends are in it
           Case{"118-137 Air band", 137000, "Air band"},
           Case{"118-137 Air band", 127500, "Air band"},
           Case{"1296.200 23 cm beacon", 1296200, "23 cm beacon"},
           Case{"433.500 Über-Relais", 433500, "Über-Relais"},
           Case{"433.500 ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜ", 433500, "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜ"},  // 24
           Case{"433.500 中文中文中文中文中文中文中文中文中文中文中文中文", 433500,
                "中文中文中文中文中文中文中文中文中文中文中文中文"},
           Case{"\xEF\xBB\xBF"
                "145.500 Calling",
                145500, "Calling"},  // after a byte-order mark
           // Neighbours are other frequencies: the match is to the tuning's 10 Hz.
           Case{"145.500 Calling", 145510, ""},
           Case{"118-137 Air band", 117990, ""},
           Case{"118-137 Air band", 137010, ""},
       }) {
    SCOPED_TRACE(c.line);
    ChannelNames names;
    EXPECT_EQ(names.parse(c.line), "");
    EXPECT_EQ(names.size(), 1u);
    EXPECT_EQ(names.name_of(c.khz), c.name);
  }
}

TEST(ChannelNames, ABadLineIsNamedByNumberAndWhyAndNothingIsKept) {
  const std::string too_long(25, 'x');
  const std::string longest_line = "145.500 " + std::string(300, ' ') + "x";
  struct Case {
    std::string text;
    std::string fault;
  };
  for (const Case& c : {
           Case{"145.500", "line 1: no name after the frequency"},
           Case{"145.500   # only a comment", "line 1: no name after the frequency"},
           Case{"# names\n\n145.5x Calling", "line 3: \"145.5x\" is not a frequency in MHz"},
           Case{"Calling 145.500", "line 1: \"Calling\" is not a frequency in MHz"},
           Case{"30.000 Ten metres", "line 1: \"30.000\" is outside 50 to 1300 MHz"},
           Case{"137-118 Air band", "line 1: the range 137-118 ends below its start"},
           Case{"118-abc Air band", "line 1: \"abc\" is not a frequency in MHz"},
           Case{"145.500 " + too_long, "line 1: the name is 25 characters, more than 24"},
           Case{"145.500 ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜä",
                "line 1: the name is 25 characters, more than 24"},
           Case{"145.500 Bad\xFFname", "line 1: the name is not UTF-8"},
           Case{"145.500 Over\xC0\xAFlong", "line 1: the name is not UTF-8"},
           Case{"145.500 Bell\x07", "line 1: the name holds a control character"},
           Case{"145.500 Esc\x1B[2J", "line 1: the name holds a control character"},
           Case{"145.500 C1\xC2\x9B", "line 1: the name holds a control character"},
           Case{longest_line, "line 1: longer than 256 bytes"},
           // The same frequency twice, also when written another way: the later line is at fault.
           Case{"145.500 A\n145.600 B\n145.5 C", "line 3: 145.5 is named on line 1 already"},
           Case{"118-137 Air\n118.000-137.000 Air again",
                "line 2: 118.000-137.000 is named on line 1 already"},
           // A good line after a bad one does not hide it; the first fault is told.
           Case{"145.500 A\nbad\n145.500 B", "line 2: \"bad\" is not a frequency in MHz"},
           Case{"145.500 A\n145.600 B\n145.600 C\n145.500 D",
                "line 3: 145.600 is named on line 2 already"},
       }) {
    SCOPED_TRACE(c.text);
    ChannelNames names;
    EXPECT_EQ(names.parse(c.text), c.fault);
    EXPECT_EQ(names.size(), 0u);
    EXPECT_EQ(names.name_of(145500), "");
  }
}

TEST(ChannelNames, AFrequencyOfItsOwnWinsOverARangeAndANarrowerRangeOverAWider) {
  ChannelNames names;
  ASSERT_EQ(names.parse("# wide first, to show the file's order is not what decides\n"
                        "118-137 Air band\n"
                        "118.000-121.500 Approach\r\n"
                        "121.500 Guard\n"
                        "119-120 Tower\r"
                        "119.5-120.5 Ground\n"  // as wide as Tower: the first in the file wins
                        "144-146 Two metres\n"
                        "144-148 Wider\n"),
            "");
  EXPECT_EQ(names.size(), 7u);
  struct Case {
    float khz;
    const char* name;
  };
  for (const Case& c :
       {Case{121500, "Guard"}, Case{121490, "Approach"}, Case{118000, "Approach"},
        Case{119000, "Tower"}, Case{119700, "Tower"}, Case{120000, "Tower"}, Case{120010, "Ground"},
        Case{120500, "Ground"}, Case{121510, "Air band"}, Case{137000, "Air band"},
        Case{145000, "Two metres"}, Case{146000, "Two metres"}, Case{146010, "Wider"},
        Case{137010, ""}, Case{50000, ""}}) {
    SCOPED_TRACE(c.khz);
    EXPECT_EQ(names.name_of(c.khz), c.name);
  }
}

TEST(ChannelNames, ReadingAgainForgetsTheOldNamesAndAFullFileStopsAtItsBound) {
  ChannelNames names;
  ASSERT_EQ(names.parse("145.500 Old"), "");
  ASSERT_EQ(names.parse("145.600 New"), "");
  EXPECT_EQ(names.name_of(145500), "");
  EXPECT_EQ(names.name_of(145600), "New");

  std::string many;
  for (std::size_t i = 0; i < kMostChannelNames; ++i) {
    // 10 kHz apart from 50 MHz: every one a frequency of its own.
    many += std::to_string(50 + i / 100) + "." + std::to_string(i % 100 + 100).substr(1) + "0 N" +
            std::to_string(i) + "\n";
  }
  ASSERT_EQ(names.parse(many), "");
  EXPECT_EQ(names.size(), kMostChannelNames);
  EXPECT_EQ(names.name_of(50010), "N1");
  EXPECT_EQ(names.parse(many + "1200.000 One too many"),
            "line " + std::to_string(kMostChannelNames + 1) + ": more than " +
                std::to_string(kMostChannelNames) + " names");
}

// The guide's example file reads, and names as the guide says it does.
TEST(ChannelNames, TheExampleFileOfTheGuideReadsAsTheGuideSays) {
  std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/docs/examples/names.txt", std::ios::binary);
  ASSERT_TRUE(in) << "docs/examples/names.txt";
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ChannelNames names;
  ASSERT_EQ(names.parse(text), "");
  EXPECT_EQ(names.name_of(121500), "Guard");
  EXPECT_EQ(names.name_of(121400), "Air band");
  EXPECT_EQ(names.name_of(145500), "Calling");
  EXPECT_EQ(names.name_of(145662.5f), "Repeater GB3XX");
  EXPECT_EQ(names.name_of(145650), "Repeaters");
  EXPECT_EQ(names.name_of(145000), "Two metres");
  EXPECT_EQ(names.name_of(433500), "70 cm calling");
  EXPECT_EQ(names.name_of(1296200), "");
}

}  // namespace
}  // namespace korvel
