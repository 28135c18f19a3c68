// The printout on LPT1: the text table of the S file under a slightly different
// header. Printer failures are recorded by the print handler and tested after
// the first line, after every entry line and once the job has ended.
#include "results/print_results.h"

#include <string>

#include "control/error_handlers.h"
#include "control/keys_line.h"
#include "control/pause.h"
#include "control/state.h"
#include "observe/observers.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/printer.h"
#include "results/results_layout.h"

namespace korvel {

namespace {

void printer_error_exit() {
  // The job is over: the error shown is the first one found.
  printer_end_job_quietly();
  locate(24, 1);
  print("- Printer Error");
  print_number(last_error);
  print(std::string(6, ' '));
  last_error = 0;
  pause(1000);
  show_keys_line();
}

}  // namespace

void print_results(FrequencyColumn& frequency, ReadingColumn& smeter_min, ReadingColumn& smeter_max,
                   TimeColumn& first_heard, TimeColumn& last_heard, HitsColumn& hits,
                   int16_t& log_count) {
  select_page(entry_page, entry_page);
  color(0, 3);
  locate(24, 1);
  print("- printing" + std::string(19, ' '));
  // The notice stands before the print handler takes over.
  pause(300);
  install_print_results_handler();
  last_error = 0;

  lprint("Start Time: ");
  lprint(start_time);
  lprint_line_end();
  if (last_error != 0) return printer_error_exit();
  lprint("End Time:   ");
  const std::string end_time = time_of_day();
  lprint(end_time);
  lprint_line_end();
  lprint("No. Passes:");
  lprint_number(pass_count);
  lprint_line_end();
  lprint_line_end();
  lprint(kResultsHeading);
  lprint_line_end();

  const LineSink printer = printer_sink();
  for (int i = 1; i <= log_count; ++i) {
    write_entry_line(printer, frequency[i], hits[i], smeter_min[i], smeter_max[i], first_heard[i],
                     last_heard[i]);
    if (last_error != 0) return printer_error_exit();
  }
  lprint_line_end();
  // A spooler prints only once its input ends, and only then says how the job went.
  printer_end_job();
  if (last_error != 0) return printer_error_exit();
  notify_print(end_time, pass_count);
  show_keys_line();
}

}  // namespace korvel
