/*
 * Joins the clock's seconds and nanoseconds into one double, keeping fractional milliseconds.
 */
#include "platform/linux/host/host_clock.h"

#include <time.h>

namespace korvel {

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace korvel
