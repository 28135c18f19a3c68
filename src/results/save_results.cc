// The S, W, F and Y result files. The operator types the name; it is opened as
// typed (no shell, no expansion). Every write runs under the save handler, a
// record-and-resume handler, so a failed write only leaves its code in
// last_error; the steps below test it where a failure must stop the save.
#include "results/save_results.h"

#include <string>

#include "control/error_handlers.h"
#include "control/keys.h"
#include "control/keys_line.h"
#include "control/pause.h"
#include "control/state.h"
#include "control/steering_keys.h"
#include "log/freq_text.h"
#include "observe/observers.h"
#include "platform/channels.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_input.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/keyboard.h"
#include "results/results_layout.h"

namespace korvel {

namespace {

constexpr std::size_t kMaxNameLength = 20;

/// The code, then b blanks (4 after the opening, 5 after a write); what was
/// written so far stays in the file. The row is blanked first, as far as the
/// name prompt blanked it, so no end of a long typed name stands behind the code.
void disk_error_exit(int trailing_blanks) {
  locate(24, 1);
  print(std::string(40, ' '));
  locate(24, 1);
  print("- Disk Access Error");
  print_number(last_error);
  print(std::string(trailing_blanks, ' '));
  pause(1000);
  key_command = 0;
  last_error = 0;
  close_channel(kWriteChannel);
  show_keys_line();
}

void write_text_table_header(const std::string& end_time) {
  file_print(kWriteChannel, "End Time:   ");
  file_print(kWriteChannel, end_time);
  file_line_end(kWriteChannel);
  file_print(kWriteChannel, "No Passes: ");
  file_print_number(kWriteChannel, pass_count);
  file_line_end(kWriteChannel);
  file_print(kWriteChannel, kResultsHeading);
  file_line_end(kWriteChannel);
}

}  // namespace

void write_results_heading(const std::string& action, const std::string& mode_text,
                           const std::string& end_time) {
  if (action == "S") {
    file_print(kWriteChannel, "Start Time: ");
    file_print(kWriteChannel, start_time);
    file_line_end(kWriteChannel);
    if (last_error != 0) return;
    write_text_table_header(end_time);
  }
  if (action == "Y") {
    file_print(kWriteChannel, mode_text);
    file_line_end(kWriteChannel);
    file_print(kWriteChannel, "100");
    file_line_end(kWriteChannel);
  }
}

void write_results_entry(const std::string& action, const std::string& mode_text, float& frequency,
                         int16_t hits, int16_t smeter_min, int16_t smeter_max,
                         const std::string& first_heard, const std::string& last_heard) {
  if (action == "S") {
    write_entry_line(file_sink(kWriteChannel), frequency, hits, smeter_min, smeter_max, first_heard,
                     last_heard);
  } else if (action == "W") {
    file_write_record(kWriteChannel,
                      {frequency / 1000, hits, smeter_min, smeter_max, first_heard, last_heard});
  } else if (action == "F") {
    file_print(kWriteChannel, "KORVEL|");
    file_print(kWriteChannel, freq_file_text(frequency));
    file_print(kWriteChannel, "|0|0|");
    file_print(kWriteChannel, mode_text);
    file_print(kWriteChannel, "|S0|OFF|0|0");
    file_line_end(kWriteChannel);
  } else if (action == "Y") {
    file_print(kWriteChannel, freq_file_text(frequency));
    file_line_end(kWriteChannel);
  }
}

void save_results(FrequencyColumn& frequency, ReadingColumn& smeter_min, ReadingColumn& smeter_max,
                  TimeColumn& first_heard, TimeColumn& last_heard, HitsColumn& hits,
                  int16_t& log_count, std::string& action, std::string& mode_text) {
  last_error = 0;
  install_save_results_handler();

  // The output letters and the steering keys must reach the name as ordinary
  // characters; the scan engine's next key window enables them again.
  for (int key : {kKeyS, kKeyW, kKeyP, kKeyF, kKeyY}) key_disable(key);
  disable_steering_keys();

  select_page(entry_page, entry_page);

  color(0, 3);
  locate(24, 1);
  print(std::string(40, ' '));
  locate(24, 1);
  std::string file_name;
  line_input("- enter filename: ", file_name);

  // Characters as typed; the name goes to the file system as the bytes typed (UTF-8).
  if (utf8_length(file_name) > kMaxNameLength) {
    show_row_message("* maximum path\\filename is 20 chars." + std::string(44, ' '), 2000);
    return;
  }
  if (file_name.empty()) {
    show_keys_line();
    return;
  }

  open_write(kWriteChannel, file_name);
  // Read once: the journal's save record carries the end time the file got.
  const std::string saved_time = time_of_day();
  color(0, 3);
  if (last_error != 0) return disk_error_exit(4);

  write_results_heading(action, mode_text, saved_time);
  if (last_error != 0) return disk_error_exit(5);

  locate(24, 1);
  print(std::string(40, ' '));
  locate(24, 1);
  print("- saving to " + utf8_to_cp437(file_name));

  for (int i = 1; i <= log_count; ++i) {
    write_results_entry(action, mode_text, frequency[i], hits[i], smeter_min[i], smeter_max[i],
                        first_heard[i], last_heard[i]);
    if (last_error != 0) return disk_error_exit(5);
  }

  close_channel(kWriteChannel);
  notify_save(action, saved_time, pass_count, file_name);
  key_command = 0;
  show_keys_line();
  locate(24, 1);
}

}  // namespace korvel
