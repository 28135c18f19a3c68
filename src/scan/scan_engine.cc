// The scan loop: tune, settle, ask the squelch, dwell with the keys live, carry
// out a key command, then report the step on row 24 and the pass on row 25.
#include "scan/scan_engine.h"

#include <algorithm>
#include <cstdint>

#include "control/error_handlers.h"
#include "control/keys.h"
#include "control/keys_line.h"
#include "control/pause.h"
#include "log/freq_text.h"
#include "observe/observers.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/numbers.h"
#include "platform/serial_channel.h"
#include "radio/cat.h"
#include "radio/queries.h"
#include "scan/line_return.h"
#include "scan/scan_log.h"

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
};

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

/// The key window: the keys are live for the dwell delay and held again, the
/// keyboard is emptied, and a command pressed meanwhile is carried out.
void key_window(float& f, EngineState& s, float& delay, float& max_page, std::string& mode_text) {
  key_command = 0;
  open_key_window();
  pause(delay);
  close_key_window();
  clear_keyboard_stream();
  carry_out_key_command(f, s, max_page, mode_text);
}

void frequency_step(float& f, EngineState& s, float& delay, float& max_page,
                    std::string& mode_text) {
  if (serial_line_lost()) {
    await_line([&](float ms) { key_window(f, s, ms, max_page, mode_text); });
    write_pass_field();  // the cursor where a step leaves it
  }
  color(7, 0);
  serial_print(frequency_command(number_text(f)), false);
  pause(5);
  s.reply_code = static_cast<float>(char_code(squelch_status()));
  key_window(f, s, delay, max_page, mode_text);
  // Replies from a line that went away are not the radio's: the next step waits for it.
  if (serial_line_lost()) return;

  select_page(shown_page, shown_page);
  color(7, 1);
  locate(24, 1);
  if (s.reply_code == kSquelchOpen) {
    s.smeter_text = smeter();
    s.heard_time = time_of_day();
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
    notify_hit({f, value, s.heard_time, pass_count});  // before the log cuts the time to hh:mm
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
  notify_tick();
}

/// A plan without frequencies has nothing to step through; keep the keys live
/// so the operator can still quit (or flip pages) instead of spinning.
[[noreturn]] void idle_on_empty_plan(float& delay, float& max_page, std::string& mode_text) {
  EngineState s;
  float no_frequency = 0;
  for (;;) {
    select_page(shown_page, shown_page);
    locate(24, 1);
    color(0, 3);
    print(kEmptyPlanMessage);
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

  EngineState s;
  for (;;) {
    // Counted on past the largest long rather than trapping: it cannot be reached.
    pass_count = static_cast<int32_t>(static_cast<uint32_t>(pass_count) + 1u);
    const float steps = std::min(count, static_cast<float>(kTableLast));
    if (!(steps >= 1)) idle_on_empty_plan(delay, top_page, mode_text);
    for (float i = 1; i <= steps; i += 1) {
      frequency_step(F[index_round(i)], s, delay, top_page, mode_text);
    }
  }
}

}  // namespace korvel
