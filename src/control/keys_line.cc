#include "control/keys_line.h"

#include "platform/console.h"

namespace korvel {

void show_keys_line() {
  color(7, 1);
  locate(24, 1);
  print(kKeysLine);
}

}  // namespace korvel
