#include "platform/print_columns.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

constexpr PrintColumns kLine{80};  // the console row and the printer
constexpr PrintColumns kFile{0};   // no line width

TEST(PrintColumnsTest, AnItemThatDoesNotFitStartsANewLine) {
  struct Case {
    int col;
    std::size_t length;
    bool new_line;
  };
  for (const Case& c : {
           Case{75, 6, false},  // ends in column 80
           Case{75, 7, true},
           Case{1, 80, false},  // a whole line from column 1
           Case{2, 80, true},
           Case{2, 81, false},  // longer than a line: it wraps where it stands
           Case{1, 200, false},
       }) {
    EXPECT_EQ(kLine.item_starts_new_line(c.col, c.length), c.new_line)
        << "column " << c.col << ", length " << c.length;
    EXPECT_FALSE(kFile.item_starts_new_line(c.col, c.length));
  }
}

TEST(PrintColumnsTest, ZonesAndTheLastZoneOfALine) {
  struct Case {
    int col;
    ColumnMove line;
    ColumnMove file;
  };
  for (const Case& c : {
           Case{1, {false, 14}, {false, 14}}, Case{15, {false, 14}, {false, 14}},
           Case{70, {false, 1}, {false, 1}},
           Case{71, {true, 0}, {false, 14}},  // the last zone: the next one is on the next line
           Case{80, {true, 0}, {false, 5}},
           Case{120, {true, 0}, {false, 7}},  // a file line runs on: zone 127
       }) {
    EXPECT_EQ(kLine.zone(c.col), c.line) << "column " << c.col;
    EXPECT_EQ(kFile.zone(c.col), c.file) << "column " << c.col;
  }
}

TEST(PrintColumnsTest, TabToAColumnBehindEndsTheLineFirst) {
  EXPECT_EQ(kLine.tab(3, 10), (ColumnMove{false, 7}));
  EXPECT_EQ(kLine.tab(10, 10), (ColumnMove{false, 0}));
  EXPECT_EQ(kLine.tab(11, 10), (ColumnMove{true, 9}));
  EXPECT_EQ(kFile.tab(200, 5), (ColumnMove{true, 4}));
}

TEST(PrintColumnsTest, OnlyTheLastColumnOfALineEndsItByItself) {
  EXPECT_FALSE(kLine.char_ends_line(79));
  EXPECT_TRUE(kLine.char_ends_line(80));
  EXPECT_FALSE(kFile.char_ends_line(80));
  EXPECT_FALSE(kFile.char_ends_line(5000));
}

}  // namespace
}  // namespace korvel
