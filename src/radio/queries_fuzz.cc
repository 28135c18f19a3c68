// Feeds arbitrary reply bytes at arbitrary times to the squelch query or the
// S-meter query on the fake machine, the clock of day started at noon or just
// before midnight. Whatever arrives, the query sends its five bytes and
// nothing else, never ends the program, comes back within its time-outs with
// one of its answers, and (away from a time-out's edge and the midnight wrap)
// the answer the first byte after the query calls for; anything else aborts.
//
// Input: byte 0 chooses the query (bit 0) and the clock (bit 1, then byte 1
// is hundredths of a second before midnight); then the count of stale bytes
// that wait before the query (0..7) and those bytes; then chunks of
// [gap in 4 ms units][count 0..7][bytes], each arriving after the one before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cat/smeter_curve.h"
#include "control/state.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/fake/fake_machine.h"
#include "platform/numbers.h"
#include "platform/pc.h"
#include "platform/serial_channel.h"
#include "radio/queries.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

constexpr double kTimeout = 0.5;
/// Arrivals this close to a time-out may land either side of it (the clock of
/// day is a single there).
constexpr double kEdge = 0.02;
/// The longest a query may take: its time-out, then a read that waits out half
/// a second of silence, and some slack.
constexpr double kLongest = 2 * kTimeout + 0.1;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "query invariant broken: %s\n", what);
  std::abort();
}

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
};

struct Arrival {
  double t;
  std::string bytes;
};

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvel;
  Input in{data, size};
  const uint8_t how = in.next();
  const bool smeter_query = (how & 1) != 0;
  const bool near_midnight = (how & 2) != 0;
  const double start_of_day = near_midnight ? 86400.0 - in.next() * 0.01 : 12 * 3600.0;

  FakeMachine fm(start_of_day);
  fm.set_time_limit(10);  // a query that never came back would end here
  power_on(fm);
  reset_program_state();
  open_serial(testing::kCom1Settings);
  check(last_error == 0 && fm.wire().empty(), "the port opens quietly");

  const double t0 = fm.now();
  std::string stale;
  for (int n = in.next() % 8; n > 0; --n) stale += static_cast<char>(in.next());
  if (!stale.empty()) fm.arrive_at(t0, stale);
  std::vector<Arrival> arrivals;
  double t = t0;
  while (in.more()) {
    t += (in.next() * 4 + 1) / 1000.0;
    Arrival a{t, ""};
    for (int n = in.next() % 8; n > 0; --n) a.bytes += static_cast<char>(in.next());
    if (a.bytes.empty()) continue;
    fm.arrive_at(a.t, a.bytes);
    arrivals.push_back(a);
  }

  std::string answer;
  try {
    answer = smeter_query ? smeter() : squelch_status();
  } catch (const ProgramEnd&) {
    check(false, "a query never ends the program");
  } catch (const FakeMachine::TimeLimit&) {
    check(false, "a query comes back");
  }
  const double took = fm.now() - t0;
  check(took <= kLongest, "a query comes back within its time-outs");
  check(fm.wire() == (smeter_query ? testing::kSmeterQuery : testing::kSquelchQuery),
        "the query's five bytes and nothing else on the wire");

  // When the fourth byte after the query arrived, and which byte came first.
  double fourth = -1;
  std::size_t count = 0;
  int first = -1;
  for (const Arrival& a : arrivals) {
    if (first < 0) first = static_cast<uint8_t>(a.bytes[0]);
    count += a.bytes.size();
    if (count >= 4) {
      fourth = a.t - t0;
      break;
    }
  }
  const bool answered = fourth >= 0 && fourth < kTimeout - kEdge;
  const bool silent = fourth < 0 || fourth > kTimeout + kEdge;
  // The S-meter query times its wait by the clock of day alone, so the wrap at
  // midnight cuts it short; the squelch query's clock that never jumps does not.
  const double to_midnight = 86400.0 - start_of_day - t0;
  const bool wraps = smeter_query && to_midnight >= 0 && to_midnight <= kLongest;

  if (!smeter_query) {
    check(last_error == 0, "no error recorded");
    check(answer.size() == 1 && (answer[0] == static_cast<char>(kSquelchOpen) ||
                                 answer[0] == kSquelchClosed || answer[0] == kSquelchNoReply),
          "the squelch answer is open, closed or no reply");
    if (answered) {
      check(answer[0] == (first == kSquelchOpen ? static_cast<char>(kSquelchOpen) : kSquelchClosed),
            "the first byte of the reply decides open or closed");
    }
    if (silent) check(answer[0] == kSquelchNoReply, "no reply in time is no reply");
    return 0;
  }

  const bool message = screen().row_text(0, 1).starts_with("- S-Meter not responding");
  check(message == answer.empty(), "no reading exactly when the message is shown");
  if (!answer.empty()) {
    const float v = static_cast<float>(text_number(answer));
    check(v >= 0 && v <= 101 && answer == number_text(v), "a reading is a number 0..101");
  }
  if (!wraps && answered) {
    check(answer == number_text(static_cast<float>(smeter_percent(static_cast<uint8_t>(first)))),
          "the first byte of the reply is the reading");
  }
  if (!wraps && silent) check(answer.empty(), "no reply in time is no reading");
  return 0;
}
