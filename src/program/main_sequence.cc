// Start-up: the starting state, the trapped keys, help or the port check, the
// scan plan, the status screen, and the scan that runs until the program ends.
#include "program/main_sequence.h"

#include "base/scope_exit.h"
#include "base/trim.h"
#include "control/keys.h"
#include "control/state.h"
#include "help/help.h"
#include "observe/observers.h"
#include "plan/range_setup.h"
#include "plan/scan_file.h"
#include "platform/channels.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/keyboard.h"
#include "platform/numbers.h"
#include "platform/pc.h"
#include "platform/serial_channel.h"
#include "radio/port_check.h"
#include "scan/scan_engine.h"
#include "scan/status_screen.h"

namespace korvel {

std::string typed_command_line_tail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) tail += ' ';
    tail += argv[i];
  }
  return std::string(trim_start(tail));
}

std::string command_line_tail(const std::string& typed_tail) {
  return upper_case(trim_start(typed_tail));
}

namespace {
/// How the run ended: ESC, a termination signal, or the error that ended it.
void tell_run_end(Machine& machine, int status) {
  if (status == 0) {
    notify_run_end({machine.interrupted() ? "signal" : "esc", 0, "", pass_count});
    return;
  }
  const EndingError& e = ending_error();
  std::string message = e.code != 0 ? error_message(e.code) : "ended without its keyboard";
  if (!e.routine.empty()) message = "error in " + e.routine + ": " + message;
  notify_run_end({"error", e.code, message, pass_count});
}

/// A scan file cut at 1000 frequencies is said after the run, with how many were left out.
void note_frequencies_left_out(Machine& machine) {
  if (scan_file_name.empty()) return;
  const long n = scan_file_frequencies_left_out(scan_file_name);
  if (n == 0) return;
  machine.note_after_run("korvel: the scan file " + host_file_name(scan_file_name) +
                         " lists more than 1000 frequencies: the first 1000 were loaded, " +
                         (n >= kMostLeftOutCounted ? "at least " : "") + std::to_string(n) +
                         " left out");
}

}  // namespace

void main_sequence(const std::string& command_line) {
  last_error = 0;
  key_command = 0;
  select_page(0, 0);
  shown_page = 0;
  entry_page = 0;
  define_trapped_keys();

  if (command_line.find('?') != std::string::npos) {
    show_help();
    return;
  }

  scan_file_name.clear();
  open_cat_port(command_line, scan_file_name);

  if (!scan_file_name.empty()) {
    load_scan_file(plan.mode, scan_file_name, plan.F, plan.count, plan.delay);
    plan.range_start = 0;
    plan.range_stop = 0;
    plan.step = 0;
  } else {
    // Presses made before this point were ordinary keys; take them in as such.
    collect_keys();
    key_enable(kKeyEsc);
    range_setup(plan.mode, plan.range_start, plan.range_stop, plan.step, plan.delay, plan.F);
    key_hold(kKeyEsc);
    plan.count = range_count(plan.range_start, plan.range_stop, plan.step);
  }

  scan_status_screen(plan.mode, plan.range_start, plan.range_stop, plan.step, scan_file_name,
                     max_page);
  scan_engine(plan.mode, plan.delay, plan.count, plan.F, max_page);
}

int run_program(Machine& machine, const std::string& typed_tail, const RunSetup& setup) {
  power_on(machine);
  reset_program_state();
  begin_run(setup);
  const ScopeExit forget_run([] { end_run(); });
  typed_command_line = trim_start(typed_tail);
  int status = 0;
  try {
    main_sequence(command_line_tail(typed_tail));
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (...) {
    // Not one of the program's ends: the radio is not left in CAT.
    say_serial_farewell();
    notify_run_end({"error", 0, "internal fault", pass_count});
    close_all();
    throw;
  }
  tell_run_end(machine, status);
  close_all();
  note_frequencies_left_out(machine);
  machine.show(screen());  // the last messages must reach the terminal before it is restored
  return status;
}

}  // namespace korvel
