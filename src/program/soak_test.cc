// A long run of the whole program on the fake machine: a file scan of 500
// frequencies against a band of signals that come and go at random, with
// random S-meter readings and random key commands (saves, printouts, page
// flips). After every step the scan log must hold its invariants and every row
// shown must be its table entry; the heap must not grow once the run is warm.
//
// The suite runs a short form; the full million steps:
//   KORVEL_SOAK_STEPS=1000000 build/korvel_tests --gtest_filter='Soak.*'
// (KORVEL_SOAK_SEED picks another random run.)
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>

#include "log/freq_text.h"
#include "log/scan_log_table.h"
#include "platform/console.h"
#include "platform/fake/fake_machine.h"
#include "platform/numbers.h"
#include "platform/screen.h"
#include "program/main_sequence.h"
#include "testing/fake_link.h"

namespace korvel {
namespace {

long from_env(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atol(v) : fallback;
}

/// Entry k as its 38 columns of the results area should read.
std::string expected_row(int k) {
  const ScanLogTable& t = scan_log_table;
  std::string row(38, ' ');
  auto put = [&row](std::size_t col, const std::string& text) {
    row.replace(col, text.size(), text);
  };
  float f = t.frequency[k];
  put(0, freq_screen_text(f));
  put(8, console_number(t.hits[k]));
  put(14, console_number(t.smeter_min[k]));
  put(19, console_number(t.smeter_max[k]));
  put(26, t.first_heard[k] + " " + t.last_heard[k]);
  return row;
}

/// The first broken invariant of the scan log and its rows, or "".
std::string log_fault() {
  const ScanLogTable& t = scan_log_table;
  char buf[160];
  if (t.log_count < 0 || t.log_count > t.log_limit + 1) {
    std::snprintf(buf, sizeof buf, "log count %d beyond its limit %d", t.log_count,
                  t.log_limit + 1);
    return buf;
  }
  for (int k = 1; k <= t.log_count; ++k) {
    if (k > 1 && !(t.frequency[k - 1] < t.frequency[k])) {
      std::snprintf(buf, sizeof buf, "entries %d and %d out of order: %.1f, %.1f", k - 1, k,
                    t.frequency[k - 1], t.frequency[k]);
      return buf;
    }
    if (t.smeter_min[k] > t.smeter_max[k]) {
      std::snprintf(buf, sizeof buf, "entry %d: min %d above max %d", k, t.smeter_min[k],
                    t.smeter_max[k]);
      return buf;
    }
    if (t.hits[k] < 1 || t.hits[k] > 999) {
      std::snprintf(buf, sizeof buf, "entry %d: %d hits", k, t.hits[k]);
      return buf;
    }
    // 38 entries a page, 19 a column: rows 4..22, columns 2 and 43.
    const int page = (k - 1) / 38, slot = (k - 1) % 38 + 1;
    const int row = slot > 19 ? slot - 16 : slot + 3, col = slot > 19 ? 43 : 2;
    const std::string shown = screen().text_at(page, row, col, 38);
    if (shown != expected_row(k)) {
      return "entry " + std::to_string(k) + " shows '" + shown + "', is '" + expected_row(k) + "'";
    }
  }
  return "";
}

std::size_t heap_in_use() {
  return mallinfo2().uordblks;
}

TEST(Soak, TheScanLogHoldsItsInvariantsAtEveryStep) {
  const long steps = from_env("KORVEL_SOAK_STEPS", 10000);
  std::mt19937 rng(static_cast<std::uint32_t>(from_env("KORVEL_SOAK_SEED", 1)));

  FakeMachine fm;
  // The plan: 500 frequencies, 5 kHz apart from 144 MHz; 400 of them carry a
  // signal that is on the air at a random few of the squelch queries, three a
  // steady one (whose hits reach the 999 cap in a long run).
  std::string plan = "FM\r\n100\r\n";
  for (int i = 0; i < 500; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%.3f\r\n", 144.0 + 0.005 * i);
    plan += line;
  }
  fm.files["soak.dat"] = plan;
  sim::Band band;
  std::set<int> taken;
  while (taken.size() < 400) taken.insert(static_cast<int>(rng() % 500));
  for (int i : taken) {
    sim::Signal s;
    s.frequency_hz = 144'000'000 + 5'000LL * i;
    s.strength_percent = static_cast<double>(5 + rng() % 91);
    s.duty_percent = band.signals.size() < 3 ? 100 : static_cast<double>(2 + rng() % 29);
    s.bandwidth_hz = 0;
    band.signals.push_back(s);
  }
  sim::Settings settings;
  settings.keep_log = false;
  settings.smeter_spread_percent = 15;
  settings.seed = static_cast<std::uint32_t>(rng());
  sim::SimulatedRadio radio(fm, band, settings);

  std::string fault;
  long checked = 0, saves = 0, printouts = 0, flips = 0, saved = 0, printed = 0;
  std::size_t heap_warm = 0, heap_late = 0;
  const char save_keys[] = {'s', 'w', 'f', 'y'};
  radio.on_tune = [&](FakeMachine& m, long n) {
    if (!fault.empty()) return;  // ESC is on its way
    fault = log_fault();
    if (!fault.empty()) fault = "step " + std::to_string(n) + ": " + fault;
    ++checked;
    if (n >= steps || !fault.empty()) {
      m.press(FakeMachine::esc());
      return;
    }
    const unsigned r = rng() % 1000;
    if (r < 2) {
      m.press(FakeMachine::letter(save_keys[rng() % 4]));
      ++saves;
    } else if (r < 4) {
      m.press(FakeMachine::letter('p'));
      ++printouts;
    } else if (r < 40) {
      const KeyPress flip[] = {FakeMachine::page_up(), FakeMachine::page_down(),
                               FakeMachine::page_up_keypad(), FakeMachine::page_down_keypad()};
      m.press(flip[rng() % 4]);
      ++flips;
    }
    // The fake's own records (wire, printout, disk) are let go before the heap is
    // read, so that what is left is the program's.
    if (n % 1000 == 0) {
      m.forget_wire();
      if (!m.printout.empty()) ++printed;
      std::string().swap(m.printout);
      for (int i = 0; i < 4; ++i)
        saved += static_cast<long>(m.files.erase("SOAK" + std::to_string(i) + ".TXT"));
    }
    if (n == steps / 10) heap_warm = heap_in_use();
    if (n > steps / 10 && n % 1000 == 0) heap_late = std::max(heap_late, heap_in_use());
  };
  // The save dialog asks for a name: one of four, so the disk stays small.
  bool named = false;
  fm.on_wait = [&](FakeMachine& m) {
    const bool asking =
        screen().row_text(screen().shown_page(), 24).starts_with("- enter filename: ");
    if (asking && !named) m.type("SOAK" + std::to_string(rng() % 4) + ".TXT\r");
    named = asking;
  };

  EXPECT_EQ(run_program(fm, "soak.dat/1"), 0);
  EXPECT_EQ(fault, "");
  EXPECT_GE(checked, steps);
  // The run went where it should: a full log, saves, printouts and page flips.
  EXPECT_EQ(scan_log_table.log_count, scan_log_table.log_limit + 1);
  EXPECT_GT(saves, 0);
  EXPECT_GT(printouts, 0);
  EXPECT_GT(flips, 0);
  if (steps >= 1000L * 500) {  // a thousand passes: the steady signals have reached the cap
    int most = 0;
    for (int k = 1; k <= scan_log_table.log_count; ++k)
      most = std::max<int>(most, scan_log_table.hits[k]);
    EXPECT_EQ(most, 999);
  }
  EXPECT_GT(saved, 0) << "no save reached the disk";
  EXPECT_GT(printed, 0) << "no printout reached the printer";
  // Bytes in use (0 under AddressSanitizer, which keeps its own books).
  EXPECT_LE(heap_late, heap_warm + std::size_t{64} * 1024)
      << "the heap grew from " << heap_warm << " to " << heap_late << " bytes";
  std::printf("soak: %ld steps, %ld saves, %ld printouts, %ld page flips, heap %zu -> %zu bytes\n",
              checked, saves, printouts, flips, heap_warm, heap_late);
}

}  // namespace
}  // namespace korvel
