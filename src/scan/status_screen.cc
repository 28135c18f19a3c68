// The SCAN STATUS / SCAN RESULTS screen: drawn once on page 0, then copied to
// every page the adapter has, each labelled with its own screen number.
#include "scan/status_screen.h"

#include "control/error_handlers.h"
#include "control/keys_line.h"
#include "control/state.h"
#include "log/freq_text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/numbers.h"

namespace korvel {

namespace {
const std::string kHeading = " Freq.    Hits .S-Meter.   Time Range  ";
}  // namespace

void scan_status_screen(std::string& mode_text, float& range_start, float& range_stop, float& step,
                        std::string& file_name, float& top_page) {
  install_status_screen_handler();
  // Cleared before the probe: an error left from earlier work would read as a refusal of page 7
  // and give top_page 3 on an eight-page adapter.
  last_error = 0;
  const std::string blank_line(80, ' ');

  // An adapter with four pages refuses page 7; the handler records the error.
  select_page(7, 7);
  top_page = (last_error != 0) ? 3 : 7;
  // An accepted probe leaves page 7 selected, so drawing goes back to page 0, the source of the
  // copies below.
  select_page(0, 0);

  color(7, 1);
  cls();
  color(7, 0);
  for (int row = 4; row <= 23; ++row) {
    locate(row, 1);
    print(blank_line);
  }
  color(7, 4);
  for (int row = 1; row <= 3; ++row) {
    locate(row, 1);
    print(blank_line);
  }

  std::string frame_line;
  for (int i = 0; i < 80; ++i) frame_line += chr(205);
  locate(23, 1);
  print(frame_line);
  locate(23, 33);
  print(" SCAN STATUS ");

  locate(1, 1);
  if (range_start == 0) {
    print("Scanning Frequencies In: ");
    // Cut after the conversion to one byte a cell, so that no character is split. The label fills
    // columns 1 to 25 and 22 characters end at column 47, short of MODE at 52.
    print(upper_case(utf8_to_cp437(file_name)).substr(0, 22));
    print_tab(52);
    print("MODE: ");
    print(mode_text);
  } else {
    const std::string start_text = freq_screen_text(range_start);
    const std::string stop_text = freq_screen_text(range_stop);
    print("SCAN: ");
    print(start_text);
    print(" MHz - ");
    print(stop_text);
    print(" MHz   Step:");
    print_number(step);
    print("KHz    Mode: ");
    print(mode_text);
  }

  locate(1, 64);
  // Read once, before the copies are made, so that every page carries the same time.
  start_time = time_of_day();
  print("Started: ");
  print(start_time);

  locate(2, 1);
  print(frame_line);
  locate(2, 33);
  print(" SCAN RESULTS ");

  locate(3, 1);
  color(0, 7);
  print(kHeading);
  // The headings are 39 wide and fill columns 1 to 39 and 42 to 80; 7 on 4 is for the two-column
  // gap.
  color(7, 4);
  print_tab(42);
  color(0, 7);
  print(kHeading);

  show_keys_line();
  locate(25, 41);
  print("      PgUp/Dn next screen,");
  locate(25, 69);
  print("ESC to quit");

  const float last_page = top_page;
  for (float page = 0; page <= last_page; page += 1) {
    // Page 0 is copied onto itself first and labelled Screen 1; later copies carry that label
    // until their own number overprints it.
    copy_page(0, page);
    select_page(page, page);
    locate(25, 1);
    color(0, 7);
    print("Screen");
    print_number(static_cast<float>(page + 1));
    locate(25, 11);
    color(4, 7);
    print("Pass:     ");
    color(7, 1);
    select_page(0, 0);
  }
  color(7, 0);
}

}  // namespace korvel
