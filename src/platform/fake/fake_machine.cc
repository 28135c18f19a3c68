/*
 * Simulates the whole machine on a virtual clock that moves in wait() alone. Tests script keys and
 * serial bytes by time; deliver_due moves those that are due into the queues from which next_key
 * and serial_take read. Serial, disk and printer calls return 0 or an error code and consult the
 * faults set by the test. The reading calls deliver first, so input scripted for the present
 * moment is seen without a wait.
 */
#include "platform/fake/fake_machine.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/pc_keyboard.h"

namespace korvel {
namespace {

/// Waits that do not move the clock, in a row, before the machine calls it a spin.
constexpr int kSpinLimit = 1000000;

/// Appends what fits of bytes into a device with room left (none: no limit);
/// false when the bytes were cut short and the device is now full.
bool append_within(std::string& to, std::string_view bytes, std::optional<std::size_t>& room) {
  // An exact fit succeeds and leaves room 0. With room for 5, writing 8 bytes keeps the first 5
  // and returns false, after which any non-empty write fails.
  if (room && bytes.size() > *room) {
    to += bytes.substr(0, *room);
    room = 0;
    return false;
  }
  if (room) *room -= bytes.size();
  to += bytes;
  return true;
}

}  // namespace

FakeMachine::FakeMachine(double start_of_day_seconds) : start_of_day_(start_of_day_seconds) {}

KeyPress FakeMachine::letter(char32_t c) {
  const auto k = character_key(c);
  if (!k) throw std::invalid_argument("no key types this character");
  return *k;
}
KeyPress FakeMachine::esc() {
  return letter(27);
}
KeyPress FakeMachine::enter() {
  return letter('\r');
}
KeyPress FakeMachine::page_down() {
  return cursor_key(CursorKey::page_down);
}
KeyPress FakeMachine::page_up() {
  return cursor_key(CursorKey::page_up);
}
KeyPress FakeMachine::page_down_keypad() {
  return keypad_key(CursorKey::page_down);
}
KeyPress FakeMachine::page_up_keypad() {
  return keypad_key(CursorKey::page_up);
}
KeyPress FakeMachine::arrow_up() {
  return cursor_key(CursorKey::up);
}
KeyPress FakeMachine::function_key(int n) {
  return korvel::function_key(n);
}

void FakeMachine::press_at(double t, KeyPress key) {
  scripted_keys_.emplace(t, key);
}

void FakeMachine::type_at(double t, std::string_view text, double spacing) {
  for (char32_t c : utf8_decode(text)) {
    press_at(t, letter(c));
    t += spacing;
  }
}

void FakeMachine::arrive_at(double t, std::string_view bytes) {
  scripted_bytes_.emplace(t, std::string(bytes));
}

void FakeMachine::fail_serial_write(int nth, int code) {
  // Turns a count from now into an absolute write number: after 4 writes, nth 1 means write 5.
  // serial_write counts before it looks up the fault, and failed writes count as well.
  serial_write_faults_[serial_write_number_ + nth] = code;
}

void FakeMachine::printer_fail_after(std::size_t bytes, int code) {
  printer_room_ = bytes;
  printer_fault_ = code;
}

double FakeMachine::clock_seconds() {
  // Wraps at midnight while now_ keeps growing, so differences between two readings can be
  // negative.
  return std::fmod(start_of_day_ + now_, kSecondsPerDay);
}

std::string FakeMachine::time_of_day() {
  const long s = static_cast<long>(std::floor(clock_seconds()));
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

/// Moves keys and bytes whose time has come to the program's side.
void FakeMachine::deliver_due() {
  // An event scripted for exactly now_ is due. Events with equal times keep the order in which
  // they were scripted, as a multimap guarantees.
  while (!scripted_keys_.empty() && scripted_keys_.begin()->first <= now_) {
    key_queue_.push_back(scripted_keys_.begin()->second);
    scripted_keys_.erase(scripted_keys_.begin());
  }
  while (!scripted_bytes_.empty() && scripted_bytes_.begin()->first <= now_) {
    received_ += scripted_bytes_.begin()->second;
    scripted_bytes_.erase(scripted_bytes_.begin());
  }
}

void FakeMachine::wait(double seconds) {
  // Runs before delivery, so a key the hook presses now is picked up by this same wait.
  if (on_wait) on_wait(*this);
  const std::size_t keys_before = key_queue_.size();
  const std::size_t bytes_before = received_.size();
  deliver_due();
  // Newly delivered input ends the wait with the clock unmoved. Input that was already queued and
  // unread does not, because the sizes are compared with those before delivery.
  if (key_queue_.size() != keys_before || received_.size() != bytes_before) return;
  if (seconds <= 0) {
    // A program polling with zero waits would never advance the clock and so never reach the time
    // limit; this count stops it instead.
    if (++still_waits_ > kSpinLimit) throw std::logic_error("the program spins without waiting");
    return;
  }
  still_waits_ = 0;
  double next = now_ + seconds;
  // Stops at the earliest event: wait(5) at time 0 with a key scripted for 2 leaves the clock at 2
  // and the key queued.
  if (!scripted_keys_.empty()) next = std::min(next, scripted_keys_.begin()->first);
  if (!scripted_bytes_.empty()) next = std::min(next, scripted_bytes_.begin()->first);
  if (next > time_limit_) {
    // Leaves the clock exactly at the limit for the test to read after catching TimeLimit.
    now_ = time_limit_;
    throw TimeLimit{};
  }
  now_ = std::max(now_, next);
  deliver_due();
}

std::optional<KeyPress> FakeMachine::next_key() {
  deliver_due();
  if (key_queue_.empty()) return std::nullopt;
  KeyPress k = key_queue_.front();
  key_queue_.erase(key_queue_.begin());
  return k;
}

void FakeMachine::show(const Screen&) {
  ++show_count;
}

int FakeMachine::serial_open(int port) {
  if (auto f = serial_open_faults_.find(port); f != serial_open_faults_.end()) return f->second;
  serial_open_port_ = port;
  return 0;
}

void FakeMachine::serial_close() {
  serial_open_port_ = 0;
}

int FakeMachine::serial_write(std::string_view bytes) {
  ++serial_write_number_;
  if (auto f = serial_write_faults_.find(serial_write_number_); f != serial_write_faults_.end())
    return f->second;
  if (!serial_open_port_) return kBadFileNameOrNumber;
  // While a reconnect is still possible the write reports success, but the bytes reach neither the
  // wire nor the peer. Otherwise the loss is an error at once.
  if (now_ >= line_lost_at_) return serial_lost() ? 0 : kDeviceIoError;
  wire_ += bytes;
  writes_.emplace_back(now_, std::string(bytes));
  // Called after the write is recorded. A peer that answers with arrive() schedules its bytes for
  // the present, so the next serial_waiting already counts them.
  if (peer_) peer_(*this, bytes);
  return 0;
}

bool FakeMachine::serial_lost() {
  return serial_open_port_ != 0 && reconnect_seconds > 0 && !line_given_up && now_ >= line_lost_at_;
}

int FakeMachine::serial_redial() {
  redial_times.push_back(now_);
  if (now_ < line_back_at) return kDeviceUnavailable;
  // Moving the loss to infinity brings the line back for serial_write and serial_lost together, as
  // both compare now_ with it.
  line_lost_at_ = std::numeric_limits<double>::infinity();
  return 0;
}

long FakeMachine::serial_waiting() {
  deliver_due();
  return static_cast<long>(received_.size());
}

std::string FakeMachine::serial_take(std::size_t n) {
  deliver_due();
  // Gives fewer than n bytes when fewer have arrived; it does not wait for the rest.
  std::string out = received_.substr(0, n);
  received_.erase(0, out.size());
  return out;
}

int FakeMachine::file_open_write(const std::string& name, int& handle) {
  // Tested before the clear below, so a refused open leaves the old content intact.
  if (auto f = open_faults_.find(name); f != open_faults_.end()) return f->second;
  files[name].clear();
  handle = next_handle_++;
  open_files_[handle] = {name, true, 0};
  return 0;
}

int FakeMachine::file_open_read(const std::string& name, int& handle) {
  if (auto f = open_faults_.find(name); f != open_faults_.end()) return f->second;
  if (!files.count(name)) return kFileNotFound;
  handle = next_handle_++;
  open_files_[handle] = {name, false, 0};
  return 0;
}

int FakeMachine::file_write(int handle, std::string_view bytes) {
  auto f = open_files_.find(handle);
  if (f == open_files_.end() || !f->second.writing) return kBadFileMode;
  // The disk room is shared by all files. A write that does not fit still stores its first part
  // before Disk full is returned.
  return append_within(files[f->second.name], bytes, disk_room_) ? 0 : kDiskFull;
}

int FakeMachine::file_read(int handle, std::size_t n, std::string& out) {
  auto f = open_files_.find(handle);
  if (f == open_files_.end() || f->second.writing) return kBadFileMode;
  const std::string& content = files[f->second.name];
  // At the end of the file the result is an empty string with code 0, not an error. The test also
  // keeps substr from throwing if the content has become shorter than pos.
  out = f->second.pos < content.size() ? content.substr(f->second.pos, n) : std::string();
  f->second.pos += out.size();
  return 0;
}

void FakeMachine::file_close(int handle) {
  open_files_.erase(handle);
}

int FakeMachine::printer_write(std::string_view bytes) {
  return append_within(printout, bytes, printer_room_) ? 0 : printer_fault_;
}

int FakeMachine::printer_end_job() {
  ++printer_jobs_ended;
  return printer_job_result;
}

}  // namespace korvel
