// A test fixture that scans a plan on the FakeMachine with the simulated radio on
// COM1: the plan, the signals on the band, timed events, and the tunes on the wire.
//
//     class MyTest : public FakeRadioTest {};
//     TEST_F(MyTest, X) {
//       set_plan({145010, 145030});
//       open_on({145.030});
//       at(2, [&] { fm.press(FakeMachine::esc()); });
//       ASSERT_EQ(scan(10), Stop::program_end);
//     }
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "control/keys.h"
#include "control/state.h"
#include "log/scan_log_table.h"
#include "platform/fake/fake_journal.h"
#include "platform/serial_channel.h"
#include "program/run_setup.h"
#include "scan/scan_engine.h"
#include "scan/status_screen.h"
#include "testing/fake_link.h"
#include "testing/fake_run.h"
#include "testing/program_test.h"
#include "testing/wire_bytes.h"

namespace korvel::testing {

/// The frequency (kHz) a set-frequency command tunes, from its BCD bytes.
inline float tuned_khz(const std::string& w) {
  double ten_hz = 0;
  for (int i = 0; i < 4; ++i) {
    const int b = static_cast<unsigned char>(w[static_cast<std::size_t>(i)]);
    ten_hz = ten_hz * 100 + (b >> 4) * 10 + (b & 15);
  }
  return static_cast<float>(ten_hz / 100);
}

/// Whether a write is a set-frequency command.
inline bool is_tune(const std::string& w) {
  return w.size() == 5 && w[4] == '\x01';
}

class FakeRadioTest : public ProgramTest {
 protected:
  explicit FakeRadioTest(sim::Settings settings = cat_on()) : radio(fm, sim::Band{}, settings) {
    open_serial(kCom1Settings);
    define_trapped_keys();
  }

  /// The radio is in CAT mode already: the scan runs without the program's start-up.
  static sim::Settings cat_on() {
    sim::Settings s;
    s.starts_with_cat_on = true;
    return s;
  }

  void set_plan(const std::vector<float>& khz, float delay = 100, const std::string& mode = "FM") {
    plan.mode = mode;
    plan.delay = delay;
    plan.count = static_cast<float>(khz.size());
    for (std::size_t i = 0; i < khz.size(); ++i) plan.F[i + 1] = khz[i];
  }
  /// The squelch opens on exactly these frequencies (MHz) from now on.
  void open_on(const std::vector<double>& mhz, double strength = 80) {
    radio.model.band = sim::steady_signals(mhz, strength);
  }

  enum class Stop { program_end, time_limit };
  /// Draws the status screen and scans until the program ends or the clock's limit.
  Stop run_scan() {
    scan_status_screen(plan.mode, plan.range_start, plan.range_stop, plan.step, scan_file_name,
                       max_page);
    try {
      scan_engine(plan.mode, plan.delay, plan.count, plan.F, max_page);
    } catch (const ProgramEnd&) {
      return Stop::program_end;
    } catch (const FakeMachine::TimeLimit&) {
      return Stop::time_limit;
    }
  }
  /// Scans the run `setup` gives until the program ends or the virtual clock reaches `seconds`.
  Stop scan(double seconds, const RunSetup& setup) {
    fm.set_time_limit(seconds);
    begin_run(setup);
    return run_scan();
  }
  /// Scans the run `with` gives.
  Stop scan(double seconds) { return scan(seconds, with.setup()); }

  /// Runs `f` once, at the first wait after the virtual clock reaches t.
  void at(double t, std::function<void()> f) {
    events.push_back({t, std::move(f), false});
    fm.on_wait = [this](FakeMachine& m) {
      ++waits;
      for (Event& e : events) {
        if (!e.done && m.now() >= e.t) {
          e.done = true;
          e.f();
        }
      }
    };
  }

  /// Each tune of the run: its virtual time and frequency (kHz).
  std::vector<std::pair<double, float>> tunes() const {
    std::vector<std::pair<double, float>> out;
    for (const auto& [t, w] : fm.writes()) {
      if (is_tune(w)) out.emplace_back(t, tuned_khz(w));
    }
    return out;
  }
  /// The tunes of a frequency between two virtual times.
  int tunes_of(float khz, double after = -1, double before = 1e9) const {
    int n = 0;
    for (const auto& [t, f] : tunes()) n += (f == khz && t > after && t < before) ? 1 : 0;
    return n;
  }
  /// The lines of a journal's records of one kind.
  static std::vector<std::string> records_of(const FakeJournal& j, const std::string& kind) {
    std::vector<std::string> out;
    for (const std::string& l : j.lines())
      if (l.rfind(kind + ",", 0) == 0) out.push_back(l);
    return out;
  }
  /// The log row of a frequency (0 when it is not logged).
  int row_of(float khz) const {
    for (int i = 1; i <= scan_log_table.log_count; ++i)
      if (scan_log_table.frequency[i] == khz) return i;
    return 0;
  }

  struct Event {
    double t;
    std::function<void()> f;
    bool done;
  };
  std::vector<Event> events;
  long waits = 0;  ///< the waits `at` has seen
  sim::SimulatedRadio radio;
  FakeRun with;  ///< the lockout file, journal, hold and commands a test gives its scan
};

}  // namespace korvel::testing
