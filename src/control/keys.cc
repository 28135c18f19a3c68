#include "control/keys.h"

#include "control/cat_switch.h"
#include "control/state.h"
#include "control/steering_keys.h"
#include "platform/channels.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/keyboard.h"

namespace korvel {
namespace {

// In the order of definition; the cursor-block page keys carry shift byte 128.
constexpr TrappedKeyDefinition kTrappedKeys[] = {
    {kKeyEsc, 0, 1, 0, 0, quit},
    {kKeyS, 0, 31, 1, 'S', nullptr},
    {kKeyW, 0, 17, 2, 'W', nullptr},
    {kKeyF, 0, 33, 4, 'F', nullptr},
    {kKeyY, 0, 21, 5, 'Y', nullptr},
    {kKeyP, 0, 25, 3, 'P', nullptr},
    {kKeyPgDnPad, 0, 81, 0, 0, next_page},
    {kKeyPgDn, 128, 81, 0, 0, next_page},
    {kKeyPgUpPad, 0, 73, 0, 0, previous_page},
    {kKeyPgUp, 128, 73, 0, 0, previous_page},
};

}  // namespace

std::span<const TrappedKeyDefinition> trapped_keys() {
  return kTrappedKeys;
}

std::string key_command_action(float command) {
  for (const TrappedKeyDefinition& k : kTrappedKeys) {
    if (k.command != 0 && static_cast<float>(k.command) == command) return std::string(1, k.letter);
  }
  return "";
}

void define_trapped_keys() {
  for (const TrappedKeyDefinition& k : kTrappedKeys) {
    define_key(k.key, k.shift_byte, k.scan_code);
    if (k.handler != nullptr) {
      set_key_handler(k.key, k.handler);
    } else {
      // An output key only records its command (the scan engine carries it out).
      set_key_handler(k.key, [command = k.command] { key_command = static_cast<float>(command); });
    }
    key_disable(k.key);
  }
}

void quit() {
  send_cat_off();
  close_all();
  throw ProgramEnd{};
}

void next_page() {
  shown_page = shown_page + 1;
  if (shown_page > max_page) shown_page = 0;
  select_page(-1, shown_page);
}

void previous_page() {
  shown_page = shown_page - 1;
  if (shown_page < 0) shown_page = max_page;
  select_page(-1, shown_page);
}

void open_key_window() {
  // One key at a time, so presses remembered while held are served in key order.
  for (int key = kKeyEsc; key <= kKeyY; ++key) {
    key_enable(key);
    boundary();
  }
  open_steering_keys();
}

void close_key_window() {
  for (int key = kKeyEsc; key <= kKeyY; ++key) key_hold(key);
  close_steering_keys();
}

}  // namespace korvel
