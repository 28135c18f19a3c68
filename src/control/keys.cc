#include "control/keys.h"

#include <functional>

#include "control/state.h"
#include "platform/channels.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/keyboard.h"
#include "radio/cat.h"

namespace korvel {
namespace {

struct TrappedKey {
  int key;
  int shift_byte;
  int scan_code;
  void (*handler)();
};

void key_command_save_text() {
  key_command = 1;
}
void key_command_save_csv() {
  key_command = 2;
}
void key_command_print() {
  key_command = 3;
}
void key_command_save_ft7361() {
  key_command = 4;
}
void key_command_save_own() {
  key_command = 5;
}

// In the order of definition; the cursor-block page keys carry shift byte 128.
constexpr TrappedKey kTrappedKeys[] = {
    {kKeyEsc, 0, 1, [] { quit(); }},      {kKeyS, 0, 31, key_command_save_text},
    {kKeyW, 0, 17, key_command_save_csv}, {kKeyF, 0, 33, key_command_save_ft7361},
    {kKeyY, 0, 21, key_command_save_own}, {kKeyP, 0, 25, key_command_print},
    {kKeyPgDnPad, 0, 81, next_page},      {kKeyPgDn, 128, 81, next_page},
    {kKeyPgUpPad, 0, 73, previous_page},  {kKeyPgUp, 128, 73, previous_page},
};

}  // namespace

void define_trapped_keys() {
  for (const TrappedKey& k : kTrappedKeys) {
    define_key(k.key, k.shift_byte, k.scan_code);
    set_key_handler(k.key, k.handler);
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
}

void close_key_window() {
  for (int key = kKeyEsc; key <= kKeyY; ++key) key_hold(key);
}

}  // namespace korvel
