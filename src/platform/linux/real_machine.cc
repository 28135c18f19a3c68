// The Linux machine: the terminal through curses, the serial line (a tty, a TCP
// stream or a radio server, see line.h), disk files, the printer, the clocks and one blocking wait
// in ppoll().
//
// Principles: nothing spins (a wait blocks in ppoll on the terminal, the serial
// line and a signal self-pipe, and input that wakes it is read at once so the
// descriptors go quiet again); a termination signal only sets a flag; whatever
// way the program ends, the terminal and the serial line are put back as they
// were found, and the last page stays readable on the normal screen.
//
// Without a terminal on both stdin and stdout, or with KORVEL_HEADLESS=1, the
// machine runs headless: no curses, no keys, nothing drawn.
#include "platform/linux/real_machine.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "base/trim.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/linux/host/host_clock.h"
#include "platform/linux/host/host_notes.h"
#include "platform/linux/host/real_safety_net.h"
#include "platform/linux/host/real_signals.h"
#include "platform/linux/host/settings.h"
#include "platform/linux/host/signal_poll.h"
#include "platform/linux/line/line_open.h"
#include "platform/linux/real_disk.h"
#include "platform/linux/real_printer.h"
#include "platform/linux/real_terminal.h"
#include "platform/screen.h"

namespace korvel {
namespace {

bool headless_requested() {
  const char* v = std::getenv("KORVEL_HEADLESS");
  if (v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0) return true;
  return !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO);
}

struct LocalTime {
  tm parts{};
  long nanoseconds = 0;
};

LocalTime local_now() {
  // The time zone's rules are looked up once a second, not at every reading of the clock.
  static thread_local time_t last_second = -1;
  static thread_local tm last_parts{};
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != last_second) {
    localtime_r(&ts.tv_sec, &last_parts);
    last_second = ts.tv_sec;
  }
  LocalTime t;
  t.parts = last_parts;
  t.nanoseconds = ts.tv_nsec;
  return t;
}

// The shown page as plain lines (UTF-8, or ASCII for a terminal without it):
// trailing blanks and trailing empty rows dropped.
std::string page_text(const Screen& s, bool utf8) {
  std::string out;
  std::string pending;  // empty rows not yet known to be followed by text
  for (int r = 1; r <= Screen::kRows; ++r) {
    const std::string row = s.row_text(s.shown_page(), r);
    std::string line = utf8 ? cp437_to_utf8(row) : cp437_to_ascii(row);
    line = std::string(trim_end(line));
    if (line.empty()) {
      pending += '\n';
      continue;
    }
    out += pending + line + '\n';
    pending.clear();
  }
  return out;
}

class RealMachine : public HostDiskMachine<> {
 public:
  RealMachine() {
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Before anything is changed, so that no way out leaves it changed (headless runs too).
    install_safety_net();
    install_signal_handlers();
    if (!headless_requested() && !terminal_.start()) {
      const char* term = std::getenv("TERM");
      std::fprintf(stderr, "korvel: cannot drive the terminal \"%s\"; running without a screen\n",
                   term != nullptr ? term : "");
    }
  }

  ~RealMachine() override {
    printer_.end_job();
    disk_.close_all();
    line_.reset();
    terminal_.stop();
    // The final messages stay readable: the last page shown goes to the normal screen.
    if (screen_ != nullptr) {
      // As the screen was drawn: without UTF-8 box lines fall back to ASCII.
      const std::string text = page_text(*screen_, terminal_.utf8());
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    }
    for (const std::string& note : take_host_notes()) std::fprintf(stderr, "%s\n", note.c_str());
    restore_signal_handlers();
    if (wake_fd_ >= 0) close(wake_fd_);
  }

  void wake() override {
    const uint64_t one = 1;
    if (wake_fd_ >= 0) (void)!write(wake_fd_, &one, sizeof one);
  }

  double clock_seconds() override {
    const LocalTime t = local_now();
    return t.parts.tm_hour * 3600.0 + t.parts.tm_min * 60.0 + t.parts.tm_sec +
           static_cast<double>(t.nanoseconds) / 1e9;
  }

  std::string time_of_day() override {
    const LocalTime t = local_now();
    const auto two = [](int v) {
      return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
    };
    return two(t.parts.tm_hour) + ':' + two(t.parts.tm_min) + ':' + two(t.parts.tm_sec);
  }

  double monotonic() override { return now_ms() / 1e3; }

  void wait(double seconds) override;

  bool interrupted() override { return termination_caught(); }

  std::optional<KeyPress> next_key() override {
    // A key that came since the last wait looked is read here; one that comes during a wait ends
    // it.
    if (keys_.empty() && terminal_.may_have_keys(now_ms())) terminal_.read_keys(keys_, 0);
    if (keys_.empty()) return std::nullopt;
    const KeyPress k = keys_.front();
    keys_.pop_front();
    return k;
  }

  // A terminal whose input has ended (hung up) delivers no more keys either.
  bool has_keyboard() override { return terminal_.poll_fd() >= 0; }

  void show(const Screen& screen) override {
    screen_ = &screen;
    if (take_resize()) terminal_.resized();
    terminal_.draw(screen);
  }

  int serial_open(int port) override {
    port_ = port;
    given_up_ = false;
    reconnect_s_ = network_line(port) ? reconnect_seconds() : 0;
    return open_line(port, line_);
  }
  void serial_close() override { line_.reset(); }
  double serial_reconnect_seconds() override { return line_ ? reconnect_s_ : 0; }
  bool serial_lost() override {
    if (!line_ || reconnect_s_ <= 0 || given_up_) return false;
    line_->waiting();  // reads an end of input that no wait has seen yet
    return line_->poll_fd() < 0;
  }
  int serial_redial() override;
  void serial_give_up() override;
  void serial_back() override;
  int serial_write(std::string_view bytes) override {
    if (!line_) return kBadFileNameOrNumber;
    const int code = line_->write(bytes);
    // While the line is dialled again the program's bytes go nowhere (CAT off at ESC too).
    return code == kDeviceIoError && serial_lost() ? 0 : code;
  }
  long serial_waiting() override { return line_ ? line_->waiting() : 0; }
  std::string serial_take(std::size_t n) override { return line_ ? line_->take(n) : ""; }
  void set_serial_farewell(std::string_view bytes) override { note_serial_farewell(bytes); }
  std::string serial_line_name(int port) override { return setting(port_setting_key(port)); }
  void note_after_run(const std::string& line) override { add_host_note(line); }

  int printer_write(std::string_view bytes) override { return printer_.write(bytes); }
  int printer_end_job() override {
    const int code = printer_.end_job();
    // A spooler command writes its answers ("request id is ...") on our terminal.
    terminal_.invalidate();
    return code;
  }

 private:
  Terminal terminal_;
  std::unique_ptr<Line> line_;  ///< COM1 or COM2 while open: a tty, a TCP stream, a translator
  Printer printer_;
  std::deque<KeyPress> keys_;
  const Screen* screen_ = nullptr;       ///< the screen shown last; the program's lives for the run
  int port_ = 0;                         ///< the port of the open line
  double reconnect_s_ = 0;               ///< the reconnect setting, for a network line
  bool given_up_ = false;                ///< the program stopped dialling the lost line
  std::string last_redial_failure_;      ///< the host note of the last failed attempt
  std::vector<std::string> loss_notes_;  ///< the hang-ups' notes since the radio last answered
  int wake_fd_ = -1;                     ///< an eventfd: wake() from another thread
};

int RealMachine::serial_redial() {
  // A failed attempt's note would pile up once per attempt: only the last one is kept.
  std::vector<std::string> notes = take_host_notes();
  std::unique_ptr<Line> again;
  int code = 0;
  {
    // An attempt may wait seconds on a name server or a host: ESC cuts it short, to be served next.
    const WatchedOpening keys([this] { return terminal_.poll_fd(); },
                              [this](short revents) {
                                const std::size_t before = keys_.size();
                                terminal_.read_keys(keys_, revents);
                                return std::any_of(keys_.begin() + static_cast<long>(before),
                                                   keys_.end(),
                                                   [](const KeyPress& k) { return k.ch == 27; });
                              });
    code = open_line(port_, again);
  }
  std::vector<std::string> of_attempt = take_host_notes();
  for (const std::string& note : notes) add_host_note(note);
  if (code != 0) {
    last_redial_failure_ = of_attempt.empty() ? "" : of_attempt.back();
    return code;
  }
  if (const std::string note = line_ ? line_->loss_note() : ""; !note.empty()) {
    loss_notes_.push_back(note);
  }
  line_ = std::move(again);  // the hung-up line closes; the new one takes its place
  last_redial_failure_.clear();
  return 0;
}

void RealMachine::serial_give_up() {
  given_up_ = true;
  if (!last_redial_failure_.empty()) add_host_note(last_redial_failure_);
  add_host_note("korvel: COM" + std::to_string(port_) + ": gave up dialling the line again after " +
                std::to_string(static_cast<int>(reconnect_s_)) + " s (" +
                setting_text("reconnect", setting("reconnect")) + ")");
}

void RealMachine::serial_back() {
  for (const std::string& note : loss_notes_) drop_host_note(note);
  loss_notes_.clear();
}

void RealMachine::wait(double seconds) {
  if (seconds <= 0) return;
  const double deadline = monotonic() + seconds;
  for (;;) {
    if (take_resize()) {
      terminal_.resized();
      if (screen_ != nullptr) terminal_.draw(*screen_);
    }
    const double left = deadline - monotonic();
    if (left <= 0) return;

    // A reply still on the wire is read when all of it has had time to come.
    const double settle_ms = line_ ? line_->settles_at() : 0;
    const double settle_left = settle_ms > 0 ? (settle_ms - now_ms()) / 1e3 : 0;
    if (settle_ms > 0 && settle_left <= 0) {
      if (line_->end_settling()) return;
      continue;
    }
    const double until = settle_ms > 0 ? std::min(left, settle_left) : left;

    pollfd fds[4];
    nfds_t n = 0;
    int wake = -1, term = -1, line = -1, work = -1;
    if (wake_fd_ >= 0) {
      work = static_cast<int>(n);
      fds[n++] = {wake_fd_, POLLIN, 0};
    }
    if (signal_wake_fd() >= 0) {
      wake = static_cast<int>(n);
      fds[n++] = {signal_wake_fd(), POLLIN, 0};
    }
    if (terminal_.poll_fd() >= 0) {
      term = static_cast<int>(n);
      fds[n++] = {terminal_.poll_fd(), POLLIN, 0};
    }
    if (line_ && settle_ms <= 0 && line_->poll_fd() >= 0) {
      line = static_cast<int>(n);
      fds[n++] = {line_->poll_fd(), POLLIN, 0};
    }
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(until);
    ts.tv_nsec = static_cast<long>((until - std::floor(until)) * 1e9);
    const int r = ppoll(fds, n, &ts, nullptr);
    if (r < 0) {
      if (errno == EINTR) continue;
      // poll itself failed: sleep the time out rather than return at once.
      nanosleep(&ts, nullptr);
      return;
    }
    // Every descriptor that poll did not report had nothing to read just now.
    if ((term >= 0 && fds[term].revents == 0) || (line >= 0 && fds[line].revents == 0)) {
      const double woke_ms = now_ms();
      if (term >= 0 && fds[term].revents == 0) terminal_.seen_quiet(woke_ms);
      if (line >= 0 && fds[line].revents == 0) line_->seen_quiet(woke_ms);
    }
    if (r == 0 && settle_ms <= 0) return;
    if (work >= 0 && fds[work].revents != 0) {
      uint64_t count = 0;
      (void)!read(wake_fd_, &count, sizeof count);
      return;
    }
    // Only a signal caught now ends the wait: the flag stays set until the
    // program's next statement boundary, and a sticky flag would make every
    // later wait (a serial transfer's, say) return at once and spin.
    if (wake >= 0 && fds[wake].revents != 0) {
      drain_signal_wakes();
      if (termination_caught()) return;
    }
    bool input = false;
    if (term >= 0 && fds[term].revents != 0) {
      input |= terminal_.read_keys(keys_, fds[term].revents);
    }
    if (line >= 0 && fds[line].revents != 0) {
      input |= line_->handle_events(fds[line].revents);
    }
    if (input) return;
  }
}

}  // namespace

std::unique_ptr<Machine> make_real_machine() {
  return std::make_unique<RealMachine>();
}

}  // namespace korvel
