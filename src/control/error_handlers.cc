/*
 * Builds and installs error handlers of two kinds. An ending handler writes a message with the
 * error code, in some cases switches the radio's CAT off, and then the program ends; a
 * record-and-resume handler has no steps of its own. Each installer replaces the handler in force,
 * so a routine calls its own before the work that can fail.
 */
#include "control/error_handlers.h"

#include <cstdint>
#include <functional>

#include "control/cat_switch.h"
#include "platform/console.h"
#include "platform/errors.h"

namespace korvel {
namespace {

void install_ending(const char* routine, std::function<void(int)> steps) {
  install(ErrorHandler{routine, HandlerKind::ending, std::move(steps)});
}

// No steps are given: the code goes to last_error and the program goes on after the failing call.
void install_record_and_resume(const char* routine) {
  install(ErrorHandler{routine, HandlerKind::record_and_resume, {}});
}

/// The message, the code in the console number form, a line end.
void write_message(const char* text, int code) {
  // The texts end in a blank and the number form puts another before the digits, so 57 stands
  // after two blanks.
  print(text);
  print_number(static_cast<int16_t>(code));
  print_line();
}

}  // namespace

void install_pause_handler() {
  install_ending("pause", [](int code) { write_message("- error in pause subroutine ", code); });
}

void install_frequency_command_handler() {
  install_ending("frequency_command",
                 [](int code) { write_message("- error in frequency function ", code); });
}

void install_scan_engine_handler() {
  install_ending("scan_engine", [](int code) {
    write_message("- error in scan.engine ", code);
    // Sent after the message, so a failing serial write cannot keep the text from the screen.
    send_cat_off();
  });
}

void install_smeter_handler() {
  install_ending("smeter", [](int code) {
    write_message("- error in smeter function ", code);
    send_cat_off();
  });
}

void install_scan_log_handler() {
  install_ending("scan_log", [](int code) {
    // Set before any output, so the code is kept even if a later step fails.
    last_error = static_cast<float>(code);
    print("- error in scan.log");
    print_zone();
    print_number(static_cast<int16_t>(code));
    print_line();
    send_cat_off();
  });
}

void install_squelch_handler() {
  install_record_and_resume("squelch_status");
}
void install_range_setup_handler() {
  install_record_and_resume("range_setup");
}
void install_load_scan_file_handler() {
  install_record_and_resume("load_scan_file");
}
void install_status_screen_handler() {
  install_record_and_resume("scan_status_screen");
}
void install_save_results_handler() {
  install_record_and_resume("save_results");
}
void install_print_results_handler() {
  install_record_and_resume("print_results");
}

}  // namespace korvel
