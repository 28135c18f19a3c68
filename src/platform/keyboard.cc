#include "platform/keyboard.h"

#include <algorithm>
#include <array>
#include <deque>

#include "base/scope_exit.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/numbers.h"
#include "platform/pc.h"

namespace korvel {
namespace {

struct TrappedKey {
  bool defined = false;
  int shift = 0;
  int scan = 0;
  KeyState state = KeyState::disabled;
  bool pending = false;  ///< one remembered press
  bool running = false;  ///< its handler is running: the key counts as held
  std::function<void()> handler;
};

std::array<TrappedKey, kLastTrappedKey + 1> keys;
std::deque<KeyPress> stream;
std::deque<int> deliverable;  ///< keys whose press may run, in the order they became so
std::function<void()> interrupt_action;
bool interrupt_taken = false;
bool delivering = false;

bool valid(int key) {
  return key >= kFirstTrappedKey && key <= kLastTrappedKey;
}

TrappedKey* key_at(int key) {
  if (!valid(key)) {
    raise_error(kIllegalFunctionCall);
    return nullptr;
  }
  return &keys[key];
}

void unqueue(int key) {
  deliverable.erase(std::remove(deliverable.begin(), deliverable.end(), key), deliverable.end());
}

void make_deliverable(int key) {
  if (std::find(deliverable.begin(), deliverable.end(), key) == deliverable.end())
    deliverable.push_back(key);
}

/// Sorts one press by the key states in force now.
void classify(const KeyPress& press) {
  for (int n = kFirstTrappedKey; n <= kLastTrappedKey; ++n) {
    TrappedKey& k = keys[n];
    if (!k.defined || k.state == KeyState::disabled) continue;
    if (k.scan != press.scan || k.shift != press.shift) continue;
    if (k.pending) return;  // one press per key is remembered
    k.pending = true;
    if (k.state == KeyState::enabled && !k.running) make_deliverable(n);
    return;
  }
  stream.push_back(press);
}

void deliver() {
  if (delivering) return;  // a handler's own boundaries only collect
  delivering = true;
  const ScopeExit reset{[] { delivering = false; }};
  while (!deliverable.empty()) {
    const int n = deliverable.front();
    deliverable.pop_front();
    TrappedKey& k = keys[n];
    if (k.state != KeyState::enabled || !k.pending || k.running) continue;
    k.pending = false;
    k.running = true;
    const ScopeExit done{[&k, n] {
      k.running = false;
      if (k.pending && k.state == KeyState::enabled) make_deliverable(n);
    }};
    if (k.handler) k.handler();
  }
}

}  // namespace

void reset_keyboard() {
  keys = {};
  stream.clear();
  deliverable.clear();
  interrupt_action = nullptr;
  interrupt_taken = false;
  delivering = false;
}

void define_key(int key, int shift_byte, int scan_code) {
  TrappedKey* k = key_at(key);
  if (!k) return;
  k->defined = true;
  k->shift = shift_byte;
  k->scan = scan_code;
}

void set_key_handler(int key, std::function<void()> handler) {
  if (TrappedKey* k = key_at(key)) k->handler = std::move(handler);
}

void key_enable(int key) {
  TrappedKey* k = key_at(key);
  if (!k) return;
  k->state = KeyState::enabled;
  if (k->pending && !k->running) make_deliverable(key);
}

void key_hold(int key) {
  TrappedKey* k = key_at(key);
  if (!k) return;
  k->state = KeyState::held;
  unqueue(key);  // the press stays remembered
}

void key_disable(int key) {
  TrappedKey* k = key_at(key);
  if (!k) return;
  k->state = KeyState::disabled;
  k->pending = false;  // a disabled key forgets its press
  unqueue(key);
}

KeyState key_state(int key) {
  return valid(key) ? keys[key].state : KeyState::disabled;
}

void collect_keys() {
  while (auto press = machine().next_key()) classify(*press);
}

void boundary() {
  check_interrupt();
  machine().show(screen());
  collect_keys();
  deliver();
}

std::string inkey() {
  collect_keys();
  KeyPress press;
  if (!next_stream_key(press)) return "";
  if (press.ch != 0) return chr(press.ch);
  return chr(0) + chr(press.scan);
}

bool next_stream_key(KeyPress& press) {
  collect_keys();
  if (stream.empty()) return false;
  press = stream.front();
  stream.pop_front();
  return true;
}

void clear_keyboard_stream() {
  collect_keys();
  stream.clear();
}

void wait_for_any_key() {
  machine().show(screen());
  if (!machine().has_keyboard()) return;
  if (!stream.empty()) {  // a key typed earlier counts
    stream.pop_front();
    return;
  }
  // Straight from the machine: no trapping, no handler, whatever the key states.
  while (machine().has_keyboard() && !machine().next_key() && !machine().interrupted()) idle(1.0);
}

void set_interrupt_action(std::function<void()> action) {
  interrupt_action = std::move(action);
}

void check_interrupt() {
  if (interrupt_taken || !machine().interrupted()) return;
  interrupt_taken = true;
  if (interrupt_action) interrupt_action();
  throw ProgramEnd{};
}

void end_without_keyboard() {
  interrupt_taken = true;
  try {
    if (interrupt_action) interrupt_action();
  } catch (const ProgramEnd&) {
    // The quit path ends as ESC does; here the program could not do its work.
  }
  throw ProgramEnd{kEndedOnError};
}

}  // namespace korvel
