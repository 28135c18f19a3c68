#include "scan/lockouts.h"

#include <algorithm>
#include <vector>

#include "control/keys_line.h"
#include "observe/observers.h"
#include "plan/lockout_list.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/lockout_sink.h"
#include "platform/pc.h"
#include "scan/steering.h"

namespace korvel {

const std::string kAllLockedOutMessage = "- all frequencies locked out: ESC quit";
static_assert(sizeof("- all frequencies locked out: ESC quit") == 39);

namespace {

struct Lockouts {
  LockoutSink* sink = nullptr;
  LockoutList list;
  const FrequencyTable* F = nullptr;
  int steps = 0;
  std::vector<char> skipped;  ///< by plan index: locked out
  int skipped_count = 0;
};
Lockouts lockouts;

/// Marks every plan entry the list covers now; the newly marked ones go to the observers.
void mark_plan(const char* source) {
  for (int i = 1; i <= lockouts.steps; ++i) {
    if (lockouts.skipped[i] != 0) continue;
    const float f = (*lockouts.F)[i];
    if (!lockouts.list.covers(f)) continue;
    lockouts.skipped[i] = 1;
    ++lockouts.skipped_count;
    notify_lockout({f, source, time_of_day(), pass_count});
  }
}

/// Takes the lines another writer added to the file; a line that does not read
/// is left out (the file was checked whole at the start).
void take_added_lines(float top_page) {
  const std::string added = lockouts.sink->added_lines();
  if (added.empty()) return;
  lockouts.list.parse(added);
  const int before = lockouts.skipped_count;
  mark_plan("file");
  if (lockouts.skipped_count != before) show_lockout_count(top_page);
}

}  // namespace

void reset_lockouts() {
  lockouts = Lockouts{};
}

void start_lockouts(const FrequencyTable& F, float count, float top_page) {
  reset_lockouts();
  LockoutSink* sink = steering().lockout;
  if (sink == nullptr) return;
  lockouts.sink = sink;
  // The host refused a bad file before the scan; a line it let through cannot fail here.
  lockouts.list.parse(sink->text());
  lockouts.F = &F;
  lockouts.steps = static_cast<int>(std::clamp(count, 0.0f, static_cast<float>(kTableLast)));
  lockouts.skipped.assign(static_cast<std::size_t>(lockouts.steps) + 1, 0);
  mark_plan("file");
  show_lockout_count(top_page);
}

bool lockouts_on() {
  return lockouts.sink != nullptr;
}

bool locked_out(int i) {
  return lockouts.sink != nullptr && i >= 1 && i <= lockouts.steps && lockouts.skipped[i] != 0;
}

bool all_locked_out() {
  return lockouts.sink != nullptr && lockouts.steps > 0 && lockouts.skipped_count >= lockouts.steps;
}

void look_for_added_lockouts(float top_page) {
  if (lockouts.sink != nullptr) take_added_lines(top_page);
}

void lock_out_by_key(float khz, float top_page, const char* source) {
  if (lockouts.sink == nullptr) return;
  // An entry another korvel wrote meanwhile is not written twice.
  take_added_lines(top_page);
  if (!lockouts.list.add(khz)) return;
  // Locked out for this run even when the file refuses the line.
  const int code = lockouts.sink->append(lockout_line(khz, lockouts.sink->local_date_time()));
  mark_plan(source);
  show_lockout_count(top_page);
  if (code != 0) {
    std::string text = "- lockout file: " + error_message(code);
    text.resize(38, ' ');
    select_page(shown_page, shown_page);
    color(0, 3);
    show_row_message(text, 1000);
    color(7, 0);
  }
}

void show_lockout_count(float top_page) {
  if (lockouts.sink == nullptr) return;
  std::string text = "Locked: " + std::to_string(lockouts.skipped_count);
  text.resize(12, ' ');  // "Locked: 2001" at most: the plan has 2001 entries
  for (int p = 0; p <= static_cast<int>(top_page); ++p) {
    select_page(p, shown_page);
    locate(25, 29);
    color(0, 7);
    print(text);
  }
  select_page(shown_page, shown_page);
  color(7, 0);
}

}  // namespace korvel
