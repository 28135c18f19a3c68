// CPU time of the scan log's two kinds of hit on a table of 303 entries, with
// the rows drawn on the screen model of the fake machine (Google Benchmark):
// a hit below every stored frequency moves and redraws all 303 rows one by one
// across the eight pages before the new row is drawn; a hit on a stored
// frequency updates and redraws one row (the last, so the search is longest).
#include <benchmark/benchmark.h>

#include <string>

#include "control/state.h"
#include "log/scan_log_table.h"
#include "platform/console.h"
#include "platform/fake/fake_machine.h"
#include "platform/pc.h"
#include "scan/scan_log.h"
#include "testing/scan_log_fill.h"

namespace korvel {
namespace {

constexpr int kStored = 303;

/// Entries 100000, 100010, ... kHz, as a scan would have left them.
void fill_table() {
  testing::fill_evenly(kStored, 60);
}

void hit(float khz, float reading) {
  std::string time = "12:34:56";
  std::string action = "U";
  float max_page = 7;
  std::string mode = "FM";
  scan_log(khz, reading, time, action, max_page, mode);
}

void BM_HitBelowAllEntries(benchmark::State& state) {
  FakeMachine fm;
  power_on(fm);
  reset_program_state();
  color(7, 0);
  for (auto _ : state) {
    state.PauseTiming();
    fill_table();
    state.ResumeTiming();
    hit(50000.0f, 45.0f);
  }
  if (scan_log_table.log_count != kStored + 1) state.SkipWithError("the hit was not inserted");
}
BENCHMARK(BM_HitBelowAllEntries);

void BM_HitOnStoredEntry(benchmark::State& state) {
  FakeMachine fm;
  power_on(fm);
  reset_program_state();
  color(7, 0);
  fill_table();
  const float last = scan_log_table.frequency[kStored];
  for (auto _ : state) hit(last, 45.0f);
  if (scan_log_table.log_count != kStored || scan_log_table.hits[kStored] < 2) {
    state.SkipWithError("the stored entry was not updated");
  }
}
BENCHMARK(BM_HitOnStoredEntry);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
