// The scan loop: tune, settle, ask the squelch, dwell with the keys live, carry
// out a key command, then report the step on row 24 and the pass on row 25.
#include "scan/scan_engine.h"

#include <algorithm>
#include <cstdint>

#include "control/error_handlers.h"
#include "control/keys.h"
#include "control/keys_line.h"
#include "control/pause.h"
#include "control/steering_keys.h"
#include "log/freq_text.h"
#include "observe/observers.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/numbers.h"
#include "platform/pc.h"
#include "platform/serial_channel.h"
#include "radio/cat.h"
#include "radio/queries.h"
#include "scan/hold.h"
#include "scan/line_return.h"
#include "scan/lockouts.h"
#include "scan/remote_steering.h"
#include "scan/scan_log.h"
#include "scan/steering.h"

namespace korvel {

namespace {

const std::string kNoReplyMessage = "- squelch not responding              ";
/// Shown instead of a scan when the plan holds no frequency (38 characters,
/// like every row-24 message, so the KEYS text stays readable).
const std::string kEmptyPlanMessage = "- no frequencies to scan: ESC to quit ";

/// What the engine keeps from one step to the next.
struct EngineState {
  float reply_code = 0;
  std::string smeter_text;
  std::string heard_time;
  std::string heard_time_full;  ///< the heard time before the log cuts it to hh:mm
  float latest_hit = 0;         ///< the frequency of the latest hit, for the `l` key
  bool any_hit = false;
  LineOutage outage;  ///< a lost line not yet answered by the radio
};

bool hold_on() {
  return steering().hold_seconds > 0;
}

void write_pass_field() {
  locate(25, 11);
  color(4, 7);
  print("Pass:");
  print_number(pass_count);
  color(7, 0);
}

void carry_out_key_command(float& f, EngineState& s, float& max_page, std::string& mode_text) {
  std::string action = key_command_action(key_command);
  if (action.empty()) return;
  notify_before_wait();
  float value = static_cast<float>(text_number(s.smeter_text));
  scan_log(f, value, s.heard_time, action, max_page, mode_text);
}

/// The key window: the keys are live for the delay and held again, the
/// keyboard is emptied, and a command pressed meanwhile is carried out, then
/// one from the broker.
void key_window(float& f, EngineState& s, float& delay, float& max_page, std::string& mode_text,
                bool holding = false, bool paused = false) {
  key_command = 0;
  steering_presses = {};
  open_key_window();
  // In a hold `l` and `n` end the dwell at once, and in a hold or a pause a broker's command.
  if (holding || paused) {
    steering_pause(delay, remote_command_waiting);
  } else {
    pause(delay);
  }
  close_key_window();
  clear_keyboard_stream();
  carry_out_key_command(f, s, max_page, mode_text);
  // No frequency is tuned while the plan has none to step through.
  take_remote_command({holding, f, s.any_hit, s.latest_hit, f != 0}, max_page);
}

/// The broker paused the scan: the radio stays where it is, and key windows
/// follow one another (the keys and the broker's commands live) until `resume`.
void wait_while_paused(float& f, EngineState& s, float& delay, float& max_page,
                       std::string& mode_text) {
  while (remote_paused()) {
    select_page(shown_page, shown_page);
    locate(24, 1);
    color(0, 3);
    print(remote_paused_line());
    color(7, 0);
    key_window(f, s, delay, max_page, mode_text, false, true);
    notify_tick();
  }
}

/// The live line of a hold: frequency, the latest reading, seconds held, and
/// whether the squelch is open now (38 characters, like the closed line).
void show_holding_line(float& f, const std::string& smeter_text, double held, bool open) {
  std::string line = freq_screen_text(f) + (open ? "   HOLD  " : "   hold  ");
  line += "S" + (smeter_text.empty() ? std::string(" -") : smeter_text);
  std::string seconds = std::to_string(static_cast<long>(held));
  line += std::string(seconds.size() < 6 ? 6 - seconds.size() : 0, ' ') + seconds + " s held";
  line.resize(38, ' ');
  color(open ? 15 : 7, 1);
  locate(24, 1);
  print(line);
  color(7, 0);
}

/// What the observers hear of a hold: the readings that change its row (a new
/// lowest or highest, a new minute of the last time heard) and its end, so a
/// journal rebuilds the row at every moment of the hold.
class HoldTold {
 public:
  HoldTold(float f, float first, const std::string& time)
      : f_(f), lowest_(first), highest_(first), minute_(time.substr(0, 5)) {}
  void reading(float value, const std::string& time) {
    if (value >= lowest_ && value <= highest_ && time.substr(0, 5) == minute_) return;
    lowest_ = std::min(lowest_, value);
    highest_ = std::max(highest_, value);
    minute_ = time.substr(0, 5);
    notify_hold({f_, value, time, pass_count});
  }
  void end(float value, const std::string& time, double on_air) {
    if (ended_) return;
    ended_ = true;
    notify_hold({f_, value, time, pass_count, true, on_air});
  }

 private:
  float f_;
  float lowest_;
  float highest_;
  std::string minute_;  ///< "hh:mm" of the last time told
  bool ended_ = false;
};

/// Stays on a frequency whose squelch answered open: queries it every dwell
/// (the S-meter while open) with the keys live between, until the squelch has
/// stayed closed for the resume delay, a query goes unanswered, or `n` or `l`.
/// One hit: its readings join the row, its last time is the hold's end.
void hold_frequency(float& f, EngineState& s, float& delay, float& max_page,
                    std::string& mode_text) {
  Hold hold(steering().hold_seconds, machine().monotonic(), steering().hold_max_seconds);
  HoldTold told(f, static_cast<float>(text_number(s.smeter_text)), s.heard_time_full);
  bool lock_it = false;
  try {
    show_holding_line(f, s.smeter_text, 0, true);
    std::string pending;  // the last step's reading, taken once the squelch answers open again
    std::string pending_time;
    for (;;) {
      const float reply = static_cast<float>(char_code(squelch_status()));
      const bool open = reply == kSquelchOpen;
      if (open) {
        // Open before and after it, the reading is the carrier's: a carrier gone
        // in between would have read 0. Without one, the last reading stands.
        if (!pending.empty()) s.smeter_text = pending;
        std::string time_text = pending.empty() ? time_of_day() : pending_time;
        float value = static_cast<float>(text_number(s.smeter_text));
        told.reading(value, time_text);
        std::string action = "H";
        scan_log(f, value, time_text, action, max_page, mode_text);
        select_page(shown_page, shown_page);
      }
      pending = open ? smeter() : std::string();
      pending_time = time_of_day();
      key_window(f, s, delay, max_page, mode_text, true);
      if (serial_line_lost()) break;
      if (steering_presses.lock_out) lock_it = true;
      if (steering_presses.lock_out || steering_presses.next) break;
      select_page(shown_page, shown_page);
      color(7, 1);
      locate(24, 1);
      const double now = machine().monotonic();
      if (reply == kSquelchNoReply) {
        color(0, 3);
        show_row_message(kNoReplyMessage, 300);
        break;
      }
      if (!hold.still_held(open, now)) break;
      show_holding_line(f, s.smeter_text, hold.held(now), open);
      write_pass_field();
      notify_tick();
    }
    // The last time heard is the hold's end.
    float value = static_cast<float>(text_number(s.smeter_text));
    std::string end_time = time_of_day();
    told.end(value, end_time, hold.on_air());
    std::string action = "H";
    scan_log(f, value, end_time, action, max_page, mode_text);
    select_page(shown_page, shown_page);
    if (lock_it) lock_out_by_key(f, max_page);
  } catch (...) {
    // The hold ends with the run, ESC too: its end is told before the run's.
    told.end(static_cast<float>(text_number(s.smeter_text)), time_of_day(), hold.on_air());
    throw;
  }
}

/// One step; false when the line went away before the radio answered it.
bool frequency_step(float& f, EngineState& s, float& delay, float& max_page,
                    std::string& mode_text) {
  if (serial_line_lost()) {
    await_line(s.outage, [&](float ms) { key_window(f, s, ms, max_page, mode_text); });
    write_pass_field();  // the cursor where a step leaves it
  }
  color(7, 0);
  serial_print(frequency_command(number_text(f)), false);
  pause(5);
  s.reply_code = static_cast<float>(char_code(squelch_status()));
  key_window(f, s, delay, max_page, mode_text);
  // Replies from a line that went away are not the radio's: the step is taken again.
  if (serial_line_lost()) return false;
  if (s.reply_code != kSquelchNoReply) line_answered(s.outage);
  // `l` locks out the hit the live line shows, from the next step on.
  if (steering_presses.lock_out && s.any_hit) lock_out_by_key(s.latest_hit, max_page);

  select_page(shown_page, shown_page);
  color(7, 1);
  locate(24, 1);
  if (s.reply_code == kSquelchOpen) {
    s.smeter_text = smeter();
    s.heard_time = time_of_day();
    s.heard_time_full = s.heard_time;
    color(15, 1);
    print_tab(1);
    print(freq_screen_text(f));
    print("   ");
    print(s.heard_time);
    print(" ");
    print(s.smeter_text);
    print(std::string(18, ' '));
    color(7, 0);
    float value = static_cast<float>(text_number(s.smeter_text));
    s.latest_hit = f;
    s.any_hit = true;
    notify_hit({f, value, s.heard_time, pass_count, hold_on()});  // before the log cuts it
    std::string action = "U";
    scan_log(f, value, s.heard_time, action, max_page, mode_text);
    write_pass_field();
  }
  color(7, 1);
  if (s.reply_code == kSquelchClosed) {
    print_tab(1);
    print(freq_screen_text(f));
    print("   ");
    print(time_of_day());
    print(std::string(20, ' '));
  }
  write_pass_field();
  if (s.reply_code == kSquelchNoReply) {
    color(0, 3);
    show_row_message(kNoReplyMessage, 300);
  }
  if (s.reply_code == kSquelchOpen && hold_on()) {
    notify_tick();
    hold_frequency(f, s, delay, max_page, mode_text);
  }
  notify_tick();
  wait_while_paused(f, s, delay, max_page, mode_text);
  return true;
}

/// A plan without frequencies to step through (none, or every one locked out)
/// keeps the keys live so the operator can still quit, save or flip pages
/// instead of spinning; the engine waits in the dwell.
[[noreturn]] void idle_without_steps(const std::string& message, float& delay, float& max_page,
                                     std::string& mode_text) {
  EngineState s;
  float no_frequency = 0;
  for (;;) {
    select_page(shown_page, shown_page);
    locate(24, 1);
    color(0, 3);
    print(message);
    color(7, 0);
    key_window(no_frequency, s, delay, max_page, mode_text);
  }
}

}  // namespace

void scan_engine(std::string& mode_text, float& delay, float& count, FrequencyTable& F,
                 float& top_page) {
  install_scan_engine_handler();
  if (delay < 100) delay = 100;
  const std::string mode = mode_command(mode_text);
  if (!mode.empty()) serial_print(mode, false);
  pass_count = 0;
  notify_run_start(
      {plan, mode_text, delay, count, start_time, host_file_name(scan_file_name), cat_port});
  define_steering_keys(steering().lockout != nullptr, hold_on());
  start_lockouts(F, count, top_page);
  start_remote_steering(F, count);

  EngineState s;
  for (;;) {
    // No pass begins with nothing left to step through.
    if (all_locked_out()) idle_without_steps(kAllLockedOutMessage, delay, top_page, mode_text);
    if (lockouts_on()) show_lockout_count(top_page);
    // Counted on past the largest long rather than trapping: it cannot be reached.
    pass_count = static_cast<int32_t>(static_cast<uint32_t>(pass_count) + 1u);
    const float steps = std::min(count, static_cast<float>(kTableLast));
    if (!(steps >= 1)) idle_without_steps(kEmptyPlanMessage, delay, top_page, mode_text);
    for (float i = 1; i <= steps; i += 1) {
      const int index = index_round(i);
      look_for_added_lockouts(top_page);
      if (locked_out(index)) continue;
      // A step the line's loss cut short is taken again: a pass counts what reached the radio.
      while (!frequency_step(F[index], s, delay, top_page, mode_text)) {
      }
      // A frequency the broker holds is stepped alone until resume or skip.
      for (float held = 0; remote_held(held);) {
        while (!frequency_step(held, s, delay, top_page, mode_text)) {
        }
      }
    }
  }
}

}  // namespace korvel
