/*
 * Keeps a pointer to the caller's machine; power_on must run before machine(), and the object must
 * outlive its use.
 */
#include "platform/pc.h"

#include "platform/channels.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/keyboard.h"

namespace korvel {
namespace {
Machine* current = nullptr;
}  // namespace

Machine& machine() {
  return *current;
}

void power_on(Machine& m) {
  current = &m;
  screen().reset();
  reset_keyboard();
  reset_channels();
  reset_error_slot();
  last_error = 0;
}

}  // namespace korvel
