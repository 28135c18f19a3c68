// The seam between the program's PC and the host it runs on.
//
// Everything the PC of the program needs of the outside world passes through
// one Machine: the clocks, blocking waits, the terminal (keys in, the shown
// page out), the serial line, the disk and the printer. What a feature beyond
// the PC needs (a journal file, a broker, the lockout file) it gets through a
// small interface of its own, handed to the run (program/main_sequence.h). RealMachine drives a
// Linux terminal and tty; FakeMachine runs the same program on a virtual clock for tests. Every
// operation that can fail returns 0 or an error code of errors.h; the platform layer above turns a
// code into a run-time error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

class Screen;

/// A key as the PC keyboard delivers it.
struct KeyPress {
  int ch = 0;     ///< character code 1..255, or 0 for a key without one (arrows, PgUp...)
  int scan = 0;   ///< keyboard scan code (1 ESC, 31 S, 73 PgUp, 81 PgDn, ...)
  int shift = 0;  ///< shift-state byte; see the kShift* bits
  /// The character beyond ASCII as the host typed it (ch is then its PC byte,
  /// or '?' when the PC lacks it); 0 for ASCII and for keys without a character.
  char32_t unicode = 0;
};

// Shift-state bits of a key press, as the PC keyboard reports them.
inline constexpr int kShiftRight = 0x01;
inline constexpr int kShiftLeft = 0x02;
inline constexpr int kShiftCtrl = 0x04;
inline constexpr int kShiftAlt = 0x08;
inline constexpr int kShiftNumLock = 0x20;
inline constexpr int kShiftCapsLock = 0x40;
inline constexpr int kShiftExtended = 0x80;  ///< a key of the separate cursor block

struct Machine {
  virtual ~Machine() = default;

  // --- clocks
  /// Seconds since local midnight, finer than the PC's 1/18.2 s tick.
  virtual double clock_seconds() = 0;
  /// Local time of day "hh:mm:ss".
  virtual std::string time_of_day() = 0;
  /// Seconds on a clock that never jumps (for bounding waits across midnight).
  virtual double monotonic() = 0;

  // --- waiting
  /// Blocks until new terminal or serial input arrives, a termination signal is
  /// caught, or `seconds` have passed. Never spins; returns at once for seconds <= 0.
  virtual void wait(double seconds) = 0;
  /// Ends the wait under way, or the next one, from any thread: work came
  /// that the program's thread takes (a command from the broker).
  virtual void wake() {}
  /// True once a signal whose default ends a process (Ctrl-C, SIGQUIT, SIGTERM,
  /// SIGHUP, SIGUSR1, ...) has been caught; stays true while the machine lasts.
  virtual bool interrupted() = 0;

  // --- terminal
  /// The next key press the terminal has delivered, without waiting.
  virtual std::optional<KeyPress> next_key() = 0;
  /// Makes the terminal show the screen's shown page (only changed cells are sent).
  virtual void show(const Screen& screen) = 0;
  /// False when no key can ever arrive (no terminal): a wait for a key ends at once.
  virtual bool has_keyboard() { return true; }

  // --- serial line: port 1 is COM1, port 2 is COM2
  virtual int serial_open(int port) = 0;
  virtual void serial_close() = 0;
  /// Writes all bytes unchanged, in one write.
  virtual int serial_write(std::string_view bytes) = 0;
  /// Number of received bytes waiting to be read.
  virtual long serial_waiting() = 0;
  /// Takes up to n received bytes that are already waiting (never waits).
  virtual std::string serial_take(std::size_t n) = 0;
  /// Bytes the machine writes on the open serial line should the program die
  /// without reaching its own end (a signal that kills at once, std::terminate):
  /// CAT off while CAT is on; "" for none.
  virtual void set_serial_farewell(std::string_view bytes) { (void)bytes; }
  /// Seconds the program may spend dialling the open line again after it has
  /// hung up (the reconnect setting, for a network line only); 0: a hang-up
  /// fails the line's writes at once, as on a serial device.
  virtual double serial_reconnect_seconds() { return 0; }
  /// True when the open line has hung up and may be dialled again (reconnect
  /// seconds above 0, not given up); reads what has arrived first. Writes on
  /// such a line go nowhere and succeed.
  virtual bool serial_lost() { return false; }
  /// Dials the lost line again, a radio server's opening too: 0 when it is
  /// back, else the error code of the failed attempt.
  virtual int serial_redial() { return 68; }
  /// The program stops dialling: the line stays hung up, its writes fail.
  virtual void serial_give_up() {}
  /// The radio answered on the line dialled again: its losses were made good,
  /// and are no fault of the run to report at the end.
  virtual void serial_back() {}
  /// What this host maps COM1 or COM2 to ("/dev/ttyUSB0", "rigctld:shack"), as
  /// the journal names the line of a run.
  virtual std::string serial_line_name(int port) {
    (void)port;
    return "";
  }

  // --- disk; handles are small positive numbers chosen by the machine
  virtual int file_open_write(const std::string& name, int& handle) = 0;
  virtual int file_open_read(const std::string& name, int& handle) = 0;
  virtual int file_write(int handle, std::string_view bytes) = 0;
  /// Reads up to n bytes into out (empty at end of file).
  virtual int file_read(int handle, std::size_t n, std::string& out) = 0;
  virtual void file_close(int handle) = 0;

  // --- after the run
  /// A line the host writes on standard error once the terminal is back (a
  /// notice the screen has no room for); repeats are written once.
  virtual void note_after_run(const std::string& line) { (void)line; }

  // --- printer LPT1
  virtual int printer_write(std::string_view bytes) = 0;
  /// Ends a printout: a spooler pipe is closed so the job prints. 0, or the
  /// error of a job that failed at its end (a spooler command that failed: 24, 25).
  virtual int printer_end_job() = 0;
};

}  // namespace korvel
