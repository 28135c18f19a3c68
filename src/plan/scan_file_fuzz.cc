// Feeds arbitrary bytes to the scan-file loader as the scan file. Whatever the
// file holds, the loader either returns a plan within the table's rules or ends
// the program with one of its own messages and CAT off; anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/state.h"
#include "plan/scan_file.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/fake/fake_machine.h"
#include "platform/pc.h"
#include "platform/serial_channel.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using testing::kCatOff;

constexpr float kUntouched = -7;
const char* const kBanner = "banner";
/// The banner's colours: no byte of the file can paint a cell in them.
constexpr int kBannerFg = 14, kBannerBg = 1;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "scan-file invariant broken: %s\n", what);
  std::abort();
}

bool row_starts(int row, const std::string& text) {
  return screen().row_text(0, row).compare(0, text.size(), text) == 0;
}

/// One of the loader's fault messages stands where it belongs, or a long field
/// text has scrolled the screen (then only the frequency message can be it).
bool fault_message_shown() {
  if (row_starts(3, "- error reading mode (should be FM, FMN, USB, or LSB)")) return true;
  if (row_starts(3, "- error reading scan delay rate")) return true;
  const Cell& first = screen().cell(0, 1, 1);
  const bool scrolled = first.fg != kBannerFg || first.bg != kBannerBg;
  if (!scrolled && !row_starts(6, "loading file SCAN.TXT")) return false;
  for (int row = 1; row <= 24; ++row)
    if (row_starts(row, "- error reading No.")) return true;
  return scrolled;
}

void check_loaded_plan() {
  const float count = plan.count;
  check(count >= 0 && count <= 1000 && count == static_cast<float>(static_cast<int>(count)),
        "count is a whole number 0..1000");
  const int n = static_cast<int>(count);
  check(plan.mode == "FM" || plan.mode == "FMN" || plan.mode == "USB" || plan.mode == "LSB",
        "mode is one of the four");
  for (int i = 1; i <= n; ++i) {
    check(plan.F[i] >= 50000 && plan.F[i] <= 1300000, "frequency within 50000..1300000 kHz");
    if (i > 1) check(plan.F[i - 1] <= plan.F[i], "table ascending");
  }
  check(plan.F[0] == kUntouched, "entry 0 untouched");
  for (int i = n + 1; i <= kTableLast; ++i)
    check(plan.F[i] == kUntouched, "entries past count untouched");
}

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvel;
  FakeMachine fm;
  fm.set_time_limit(60);  // the loader never waits; a wait would end here
  power_on(fm);
  reset_program_state();
  open_serial(testing::kCom1Settings);
  color(kBannerFg, kBannerBg);
  print(kBanner);
  color(7, 0);
  print_line();
  fm.files["SCAN.TXT"] = std::string(reinterpret_cast<const char*>(data), size);
  plan.count = plan.delay = kUntouched;
  plan.F.fill(kUntouched);

  bool ended = false;
  try {
    load_scan_file(plan.mode, "SCAN.TXT", plan.F, plan.count, plan.delay);
  } catch (const ProgramEnd&) {
    ended = true;
  }
  check(fm.open_file_count() == 0, "the scan file is closed");
  if (ended) {
    check(fm.wire() == kCatOff, "CAT off, and nothing else, on the wire");
    check(!fm.serial_is_open(), "every channel closed");
    check(fault_message_shown(), "ended through one of the loader's messages");
  } else {
    check(fm.wire().empty(), "a load sends nothing");
    check_loaded_plan();
  }
  return 0;
}
