// The machine korvel-report runs the scan log and the result files on: no
// terminal, no keys, a serial line that takes every byte and never answers,
// and a clock that moves only when the program waits. Its disk is the
// caller's: the host's for korvel-report, an in-memory one for tests.
#pragma once

#include <string>

#include "platform/machine.h"

namespace korvel {

class ReportMachine : public Machine {
 public:
  /// Back to the clock's start, as a machine just made.
  void restart() {
    now_ = 0;
    time_text = "00:00:00";
  }

  /// What time_of_day() says: the end time the result files get.
  std::string time_text = "00:00:00";

  double clock_seconds() override { return now_; }
  std::string time_of_day() override { return time_text; }
  double monotonic() override { return now_; }
  void wait(double seconds) override {
    if (seconds > 0) now_ += seconds;
  }
  bool interrupted() override { return false; }
  std::optional<KeyPress> next_key() override { return std::nullopt; }
  void show(const Screen&) override {}
  bool has_keyboard() override { return false; }
  int serial_open(int) override { return 0; }
  void serial_close() override {}
  int serial_write(std::string_view) override { return 0; }
  long serial_waiting() override { return 0; }
  std::string serial_take(std::size_t) override { return ""; }
  int printer_write(std::string_view) override { return 25; }  // no printer here
  int printer_end_job() override { return 0; }

 private:
  double now_ = 0;
};

}  // namespace korvel
