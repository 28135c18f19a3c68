#include "control/cat_switch.h"

#include "cat/cat_frame.h"
#include "platform/serial_channel.h"

namespace korvel {

void send_cat_on() {
  serial_print(plain_frame(kOpCatOn), false);
  // From now on the radio is switched back whichever way the program ends.
  set_serial_farewell(plain_frame(kOpCatOff) + "\r");
}

void send_cat_off() {
  serial_print(plain_frame(kOpCatOff), true);
  set_serial_farewell("");
}

}  // namespace korvel
