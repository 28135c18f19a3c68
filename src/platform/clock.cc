#include "platform/clock.h"

#include "platform/console.h"
#include "platform/pc.h"

namespace korvel {

std::string time_of_day() {
  return machine().time_of_day();
}

float clock_seconds() {
  return static_cast<float>(machine().clock_seconds());
}

double monotonic_seconds() {
  return machine().monotonic();
}

void idle(double seconds) {
  // The operator sees what was written before the program waits.
  machine().show(screen());
  machine().wait(seconds);
}

}  // namespace korvel
