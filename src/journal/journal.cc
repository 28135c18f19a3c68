/*
 * Turns the events of one scan run into journal records and appends each as a CSV line to the
 * machine's sink. The event functions fill a record and hand it to write_record, which also pushes
 * to the disk once the interval has passed. They share one state: the run flag, the loss count and
 * a pending fault. journal_run_start has to come first, since hits, saves, steps and pushes do
 * nothing until it sets the flag, and journal_end clears it again. A failed write is only noted
 * where it happens; journal_step shows it later.
 */
#include "journal/journal.h"

#include <chrono>
#include <cstdio>
#include <limits>

#include "control/pause.h"
#include "control/state.h"
#include "journal/journal_record.h"
#include "log/freq_text.h"
#include "platform/console.h"
#include "platform/journal_sink.h"
#include "platform/linux/settings.h"
#include "platform/numbers.h"
#include "platform/pc.h"
#include "scan/keys_line.h"

namespace korvel {
namespace {

constexpr double kSyncInterval = 1.0;    ///< seconds between pushes to the disk
constexpr double kFaultInterval = 60.0;  ///< seconds between two fault messages on row 24
constexpr float kFaultShownMs = 2000;
constexpr std::size_t kRowMessageWidth = 38;

struct JournalState {
  bool running = false;  ///< a run record was tried; the end record follows
  long lost = 0;
  bool dirty = false;  ///< appended since the last push
  // Minus infinity makes the first push due at once, whatever value the clock starts from.
  double last_sync = -std::numeric_limits<double>::infinity();
  // Holds one code only: a newer fault replaces an older one still waiting, while `lost` goes on
  // counting.
  int fault = 0;  ///< a code not yet shown
  double last_fault_shown = -std::numeric_limits<double>::infinity();
};

JournalState state;

// Null when no journal was asked for. The helpers below use the result untested, so each public
// function that reaches them checks it first.
JournalSink* sink() {
  return machine().journal();
}

/// Text that reads back as the same float: nine significant digits, trailing zeros dropped.
std::string exact_text(float v) {
  char text[32];
  // Nine digits are enough to tell any two floats apart: 12.5 gives "12.5", while 0.1f gives
  // "0.100000001".
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  return text;
}

/// The sink's date and UTC offset around a time of day read a moment earlier;
/// when midnight came in between, the date of the day before.
std::string date_time_at(const std::string& time_text) {
  std::string now = sink()->local_date_time();  // 2026-12-24T01:02:03+01:00
  // Too short to hold a date and a time of day, so there is nothing to combine.
  if (now.size() < 19) return now;
  std::string date = now.substr(0, 10);
  const std::string offset = now.substr(19);
  const std::string hhmmss = time_text.substr(0, 8);
  // A time of day later than the clock's means the day has changed since: "23:59:59" against
  // 2026-12-25T00:00:01 gives 2026-12-24T23:59:59. The fixed-width digits make comparing text the
  // same as comparing times.
  if (hhmmss > now.substr(11, 8)) {
    using namespace std::chrono;
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    if (std::sscanf(date.c_str(), "%d-%u-%u", &y, &m, &d) == 3) {
      const year_month_day before{sys_days{year{y} / month{m} / day{d}} - days{1}};
      char text[16];
      std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(before.year()),
                    static_cast<unsigned>(before.month()), static_cast<unsigned>(before.day()));
      date = text;
    }
  }
  return date + "T" + hhmmss + offset;
}

// Syncs only when something was appended since the last success; `now` skips the interval but not
// that test. With a push at 10.0 s, a record appended at 10.4 s waits for the first call at 11.0 s
// or later.
void push_if_due(bool now) {
  if (!state.dirty) return;
  const double t = machine().monotonic();
  if (!now && t - state.last_sync < kSyncInterval) return;
  // Set before the outcome is known, so a failing disk is tried again after the interval and not
  // on every step. `dirty` stays set until a sync succeeds.
  state.last_sync = t;
  const int code = sink()->sync();
  if (code != 0) {
    state.fault = code;
    return;
  }
  state.dirty = false;
}

// Puts the header into an empty sink first, then appends the record. Failures are counted and
// noted, never returned, so the callers carry on.
void write_record(const JournalRecord& r) {
  if (sink()->empty()) {
    const std::string header = std::string(kJournalHeader) + "\n";
    const int code_of_header = sink()->append(header);
    if (code_of_header != 0) {
      // Without its header the file would not read as a journal: keep it for the next record.
      ++state.lost;
      state.fault = code_of_header;
      return;
    }
  }
  const int code = sink()->append(journal_line(r));
  if (code != 0) {
    ++state.lost;
    state.fault = code;
    return;
  }
  state.dirty = true;
  push_if_due(false);
}

JournalRecord record_of(const char* kind, const std::string& time_text) {
  JournalRecord r;
  field(r, JournalColumn::record) = kind;
  field(r, JournalColumn::time) = date_time_at(time_text);
  return r;
}

/// "COM1=/dev/ttyUSB0": the port the command line chose and its setting.
std::string port_text() {
  const bool com1 = typed_command_line.find("/1") != std::string::npos;
  const char* key = com1 ? "com1" : "com2";
  return std::string(com1 ? "COM1" : "COM2") + "=" + setting(key);
}

void show_fault() {
  std::string text = "- Journal Write Error" + number_text(static_cast<int16_t>(state.fault));
  // Padding to a fixed width overwrites what the row held before, and a longer text would be cut.
  text.resize(kRowMessageWidth, ' ');
  locate(24, 1);
  color(0, 3);
  print(text);
  pause(kFaultShownMs);
  show_keys_line();
}

}  // namespace

void journal_run_start(const std::string& mode_text, float delay, float count) {
  if (sink() == nullptr) return;
  // Set before the write, so that a run whose first record fails still gets its end record with
  // the loss count.
  state.running = true;
  JournalRecord r = record_of("run", start_time);
  field(r, JournalColumn::version) = KORVEL_VERSION;
  field(r, JournalColumn::port) = port_text();
  // A start of zero means the plan came from a scan file, so the file's name is recorded in place
  // of the range.
  if (plan.range_start != 0) {
    field(r, JournalColumn::start_mhz) = freq_file_text(plan.range_start);
    field(r, JournalColumn::stop_mhz) = freq_file_text(plan.range_stop);
    field(r, JournalColumn::step_khz) = exact_text(plan.step);
  } else {
    field(r, JournalColumn::scan_file) = host_file_name(scan_file_name);
  }
  field(r, JournalColumn::count) = write_form(count);
  field(r, JournalColumn::mode) = mode_text;
  field(r, JournalColumn::dwell_ms) = exact_text(delay);
  write_record(r);
}

void journal_hit(float frequency, float smeter_value, const std::string& heard_time, int32_t pass) {
  if (sink() == nullptr || !state.running) return;
  JournalRecord r = record_of("hit", heard_time);
  field(r, JournalColumn::frequency_mhz) = freq_file_text(frequency);
  field(r, JournalColumn::frequency_khz) = exact_text(frequency);
  field(r, JournalColumn::smeter) = exact_text(smeter_value);
  field(r, JournalColumn::pass) = std::to_string(pass);
  write_record(r);
}

void journal_save(const std::string& action, const std::string& saved_time, int32_t pass) {
  if (sink() == nullptr || !state.running) return;
  JournalRecord r = record_of("save", saved_time);
  field(r, JournalColumn::pass) = std::to_string(pass);
  field(r, JournalColumn::action) = action;
  write_record(r);
}

void journal_step() {
  if (sink() == nullptr || !state.running) return;
  push_if_due(false);
  if (state.fault == 0) return;
  const double t = machine().monotonic();
  // The fault stays pending through this return and is shown once the minute is over.
  if (t - state.last_fault_shown < kFaultInterval) return;
  state.last_fault_shown = t;
  show_fault();
  state.fault = 0;
}

void journal_end(const std::string& ended, int code, const std::string& message, int32_t passes) {
  if (sink() == nullptr || !state.running) return;
  state.running = false;
  JournalRecord r = record_of("end", machine().time_of_day());
  field(r, JournalColumn::pass) = std::to_string(passes);
  field(r, JournalColumn::ended) = ended;
  if (code != 0) field(r, JournalColumn::code) = std::to_string(code);
  field(r, JournalColumn::message) = message;
  // Taken before this record is written: if the end record itself fails, only journal_lost()
  // includes it.
  field(r, JournalColumn::lost) = std::to_string(state.lost);
  write_record(r);
  push_if_due(true);
}

void journal_push() {
  if (sink() == nullptr || !state.running) return;
  push_if_due(true);
}

long journal_lost() {
  return state.lost;
}

void reset_journal() {
  state = JournalState{};
}

}  // namespace korvel
