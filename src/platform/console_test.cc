/*
 * Checks the console routines by reading cursor, colours, pages and text back from the shared
 * Screen. That screen and the error slot outlive a single test, so the fixture resets both before
 * each one. Its handler records errors and resumes, which lets a test inspect the screen after a
 * refused call.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace korvel {
namespace {

/// The program's screen, fresh, with errors recorded in last_error.
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() {
    screen().reset();
    reset_error_slot();
    install({"test", HandlerKind::record_and_resume, nullptr});
    last_error = 0;
  }
  ~ConsoleTest() override { reset_error_slot(); }
};

TEST_F(ConsoleTest, SingleArgumentsRoundHalvesToEven) {
  locate(2.5, 10.5);
  EXPECT_EQ(screen().row(), 2);
  EXPECT_EQ(screen().col(), 10);
  locate(3.5, 1.6);
  EXPECT_EQ(screen().row(), 4);
  EXPECT_EQ(screen().col(), 2);
  color(14.5, 0.5);
  EXPECT_EQ(screen().fg(), 14);
  EXPECT_EQ(screen().bg(), 0);
  select_page(6.5, -1);
  EXPECT_EQ(screen().active_page(), 6);
  EXPECT_EQ(screen().shown_page(), 0);
  print_tab(20.5);
  EXPECT_EQ(screen().col(), 20);
  EXPECT_EQ(last_error, 0);
}

TEST_F(ConsoleTest, ArgumentsBeyondSixteenBitsOverflowAndChangeNothing) {
  locate(5, 5);
  locate(1e6, 1);
  EXPECT_EQ(last_error, kOverflow);
  EXPECT_EQ(screen().row(), 5);
  last_error = 0;
  select_page(0, 40000);
  EXPECT_EQ(last_error, kOverflow);
  EXPECT_EQ(screen().shown_page(), 0);
  last_error = 0;
  locate(25.4, 80.4);  // rounds into the screen
  EXPECT_EQ(last_error, 0);
  // 25.6 rounds to 26, which fits 16 bits but not the screen, so the error is an illegal call and
  // not Overflow.
  locate(25.6, 1);
  EXPECT_EQ(last_error, kIllegalFunctionCall);
}

TEST_F(ConsoleTest, NumberItemsUseTheConsoleForm) {
  locate(25, 1);
  print("Screen");
  print_number(1.0f);
  print_number(int16_t{-3});
  print_number(int32_t{7});
  // The items end in column 15, so the next zone starts at 29 and z follows 13 blanks.
  print_zone();
  print("z");
  EXPECT_EQ(screen().text_at(0, 25, 1, 15), "Screen 1 -3  7 ");
  EXPECT_EQ(screen().text_at(0, 25, 16, 14), std::string(13, ' ') + "z");
}

TEST_F(ConsoleTest, PagesAndClearGoThroughTheActivePage) {
  select_page(1, 1);
  locate(3, 1);
  print("keep");
  copy_page(1, 2);
  EXPECT_EQ(screen().text_at(2, 3, 1, 4), "keep");
  locate(25, 1);
  print("bottom");
  cls();
  EXPECT_EQ(screen().text_at(1, 3, 1, 4), "    ");
  EXPECT_EQ(screen().text_at(1, 25, 1, 6), "bottom");
  // Row 25 survived the first cls because it lay outside the text area; this call takes it in.
  view_reset();
  cls();
  EXPECT_EQ(screen().text_at(1, 25, 1, 6), "      ");
  print_line();
  EXPECT_EQ(screen().row(), 2);
}

}  // namespace
}  // namespace korvel
