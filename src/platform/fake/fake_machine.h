// A machine for tests: a virtual clock, scripted keys, a scripted or simulated
// radio on the serial line, an in-memory disk and printer, each with faults.
//
// Nothing here sleeps: wait() moves the virtual clock straight to the next
// scripted event or to the end of the wait. A test that runs the endless scan
// sets a time limit; when the virtual clock passes it, wait() throws TimeLimit.
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace korvel {

class FakeMachine : public Machine {
 public:
  /// Thrown from wait() once the virtual clock passes the time limit.
  struct TimeLimit {};

  /// The virtual clock starts at this time of day (seconds since midnight).
  explicit FakeMachine(double start_of_day_seconds = 12 * 3600.0);

  // --- virtual clock
  double now() const { return now_; }  ///< seconds since the machine started
  void set_time_limit(double seconds_since_start) { time_limit_ = seconds_since_start; }
  /// Called at the start of every wait(), before the clock moves (tests peek here).
  std::function<void(FakeMachine&)> on_wait;

  // --- keys
  /// The key that types c, as the PC keyboard table gives it (a capital with Shift).
  static KeyPress letter(char32_t c);
  static KeyPress esc();
  static KeyPress enter();
  static KeyPress page_down();  ///< cursor-block PgDn (shift byte 128)
  static KeyPress page_up();
  static KeyPress page_down_keypad();  ///< keypad PgDn (shift byte 0)
  static KeyPress page_up_keypad();
  static KeyPress arrow_up();
  static KeyPress function_key(int n);  ///< F1..F10
  /// The press becomes available to the program at virtual time t.
  void press_at(double t, KeyPress key);
  void press(KeyPress key) { press_at(now_, key); }
  /// Types UTF-8 text from time t, one key every `spacing` seconds, each
  /// character as letter() gives it ('\r' Enter, '\x1b' ESC, '\b' Backspace).
  void type_at(double t, std::string_view text, double spacing = 0.01);
  void type(std::string_view text) { type_at(now_, text); }

  // --- serial line
  /// Called with every write the program makes to the serial line.
  using SerialPeer = std::function<void(FakeMachine&, std::string_view bytes)>;
  void set_serial_peer(SerialPeer peer) { peer_ = std::move(peer); }
  /// Bytes the radio sends, arriving at virtual time t.
  void arrive_at(double t, std::string_view bytes);
  void arrive(std::string_view bytes) { arrive_at(now_, bytes); }
  /// Every byte written to the serial line, in order.
  const std::string& wire() const { return wire_; }
  /// Each write with its virtual time.
  const std::vector<std::pair<double, std::string>>& writes() const { return writes_; }
  /// Forgets the wire and the writes so far (long runs keep their memory flat).
  void forget_wire() {
    wire_.clear();
    writes_.clear();
  }
  void fail_serial_open(int port, int code) { serial_open_faults_[port] = code; }
  /// The n-th write from now on (1 = the next) fails with `code`.
  void fail_serial_write(int nth, int code);
  bool serial_is_open() const { return serial_open_port_ != 0; }
  int serial_port() const { return serial_open_port_; }

  // --- a network line that goes away and comes back
  /// The reconnect setting the machine reports (0: a hang-up fails at once).
  double reconnect_seconds = 0;
  /// From virtual time t the line is gone: its writes reach no peer and fail
  /// with 57 (with reconnect seconds, until the program gives up, they go nowhere).
  void lose_line_at(double t) { line_lost_at_ = t; }
  /// Dialling again succeeds from this virtual time on; earlier attempts fail with 68.
  double line_back_at = 0;
  std::vector<double> redial_times;  ///< the virtual time of every attempt
  bool line_given_up = false;
  std::vector<double> back_times;  ///< when the program found the radio answering again

  // --- disk
  std::map<std::string, std::string> files;  ///< name -> content
  void fail_open(const std::string& name, int code) { open_faults_[name] = code; }
  /// Writes fail with Disk full (61) once `bytes` more bytes have been written.
  void disk_full_after(std::size_t bytes) { disk_room_ = bytes; }
  int open_file_count() const { return static_cast<int>(open_files_.size()); }

  // --- after the run
  std::vector<std::string> notes_after_run;
  void note_after_run(const std::string& line) override { notes_after_run.push_back(line); }

  // --- printer
  std::string printout;
  /// Printer writes fail with `code` once `bytes` more bytes have been printed.
  void printer_fail_after(std::size_t bytes, int code);
  int printer_jobs_ended = 0;
  /// What ending a job reports (a spooler command that failed: 24 or 25).
  int printer_job_result = 0;
  /// What the fake host maps COM1 and COM2 to.
  std::array<std::string, 2> serial_lines = {"/dev/ttyS0", "/dev/ttyS1"};
  /// The serial farewell the program has set ("" none).
  std::string serial_farewell;

  // --- terminal
  int show_count = 0;
  /// False: a run without a terminal (no key can ever arrive).
  bool keyboard = true;
  /// Pretends a termination signal (SIGTERM) arrived.
  void signal() { interrupted_ = true; }

  // Machine
  double clock_seconds() override;
  std::string time_of_day() override;
  double monotonic() override { return now_; }
  void wait(double seconds) override;
  bool interrupted() override { return interrupted_; }
  std::optional<KeyPress> next_key() override;
  bool has_keyboard() override { return keyboard; }
  void show(const Screen& screen) override;
  int serial_open(int port) override;
  void serial_close() override;
  int serial_write(std::string_view bytes) override;
  long serial_waiting() override;
  std::string serial_take(std::size_t n) override;
  double serial_reconnect_seconds() override { return reconnect_seconds; }
  bool serial_lost() override;
  int serial_redial() override;
  void serial_give_up() override { line_given_up = true; }
  void serial_back() override { back_times.push_back(now_); }
  void set_serial_farewell(std::string_view bytes) override { serial_farewell = bytes; }
  std::string serial_line_name(int port) override { return serial_lines.at(port == 1 ? 0 : 1); }
  int file_open_write(const std::string& name, int& handle) override;
  int file_open_read(const std::string& name, int& handle) override;
  int file_write(int handle, std::string_view bytes) override;
  int file_read(int handle, std::size_t n, std::string& out) override;
  void file_close(int handle) override;
  int printer_write(std::string_view bytes) override;
  int printer_end_job() override;

 private:
  void deliver_due();
  double start_of_day_;
  double now_ = 0;
  double time_limit_ = 1e6;  ///< a forgotten key or ESC ends a test, not hangs it
  bool interrupted_ = false;
  int still_waits_ = 0;  ///< waits in a row that could not move the clock
  std::multimap<double, KeyPress> scripted_keys_;
  std::vector<KeyPress> key_queue_;
  std::multimap<double, std::string> scripted_bytes_;
  std::string received_;
  SerialPeer peer_;
  std::string wire_;
  std::vector<std::pair<double, std::string>> writes_;
  std::map<int, int> serial_open_faults_;
  std::map<int, int> serial_write_faults_;  ///< write number -> code
  int serial_write_number_ = 0;
  int serial_open_port_ = 0;
  double line_lost_at_ = std::numeric_limits<double>::infinity();
  std::map<std::string, int> open_faults_;
  std::optional<std::size_t> disk_room_;
  struct OpenFile {
    std::string name;
    bool writing = false;
    std::size_t pos = 0;
  };
  std::map<int, OpenFile> open_files_;
  int next_handle_ = 1;
  std::optional<std::size_t> printer_room_;
  int printer_fault_ = 0;
};

}  // namespace korvel
