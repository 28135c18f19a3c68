/*
 * Writes row 24 from column 1; a timed message ends in show_keys_line, which leaves colours 7 on 1
 * in force.
 */
#include "control/keys_line.h"

#include "control/pause.h"
#include "platform/console.h"

namespace korvel {

void show_keys_line() {
  color(7, 1);
  locate(24, 1);
  print(kKeysLine);
}

void show_row_message(std::string_view text, float ms) {
  locate(24, 1);
  print(text);
  pause(ms);
  show_keys_line();
}

void show_row_notice(std::string_view text) {
  locate(24, 1);
  print(text);
}

}  // namespace korvel
