/*
 * Takes the broker's commands one at a time from the steering queue and applies them to the scan.
 * take_remote_command lets carry_out decide and act, then sends the outcome back through the queue
 * and tells the observers. Effects pass through shared state: holds of the hold setting and
 * lockouts go the way the keys' do, while the broker's own pause and hold live in `remote`, which
 * remote_paused and remote_held report. start_remote_steering must come first, since without a
 * plan no command is taken.
 */
#include "scan/remote_steering.h"

#include <algorithm>

#include "control/remote_commands.h"
#include "control/steering_keys.h"
#include "observe/observers.h"
#include "plan/lockout_list.h"
#include "platform/clock.h"
#include "scan/lockouts.h"
#include "scan/steering.h"

namespace korvel {
namespace {

struct RemoteState {
  // Borrowed, not copied: the table must outlive the run's commands. Entries count from 1, so 0
  // can mean no entry.
  const FrequencyTable* F = nullptr;
  int steps = 0;
  std::string paused_by;  ///< "" while not paused
  bool paused = false;
  bool holding = false;  ///< a frequency held by the broker
  float held = 0;
};
RemoteState remote;

/// The plan's entry that tunes to `ten_hz`; 0 for none.
int plan_entry(int64_t ten_hz) {
  for (int i = 1; i <= remote.steps; ++i) {
    // Comparing whole tens of hertz avoids float equality: 433.5 MHz and 433500 kHz both give
    // 43350000. Of duplicates the first wins.
    if (tuned_ten_hz((*remote.F)[i]) == ten_hz) return i;
  }
  return 0;
}

/// Ends a hold of either kind: the hold setting's as `n` does.
void end_holds(const CommandWindow& w) {
  if (w.holding) steering_presses.next = true;
  remote.holding = false;
}

/// Carries out a command that read well; the reason it is refused, or "".
std::string carry_out(const RemoteCommand& c, const CommandWindow& w, float top_page,
                      float& frequency) {
  const int entry = c.mhz.empty() ? 0 : plan_entry(c.ten_hz);
  if (!c.mhz.empty()) {
    // Set even for a refusal, so that the command's record still names the frequency.
    frequency = entry != 0 ? (*remote.F)[entry] : static_cast<float>(c.ten_hz) / 100.0f;
    if (entry == 0) return "not in the plan";
  }
  if (c.command == "skip") {
    if (!w.holding && !remote.holding) return "no hold";
    end_holds(w);
    return "";
  }
  if (c.command == "lockout") {
    if (!lockouts_on()) return "lockout off";
    // Entry 0 means no frequency was given here, as one off the plan has returned above.
    if (entry == 0) {
      // Without a frequency: what `l` locks out here (in a hold, the held one, ending it).
      if (w.holding) {
        frequency = w.frequency;
        lock_out_by_key(w.frequency, top_page, "command");
        steering_presses.next = true;
        return "";
      }
      if (remote.holding) {
        frequency = remote.held;
        lock_out_by_key(remote.held, top_page, "command");
        remote.holding = false;
        return "";
      }
      if (!w.any_hit) return "no hit";
      frequency = w.latest_hit;
      lock_out_by_key(w.latest_hit, top_page, "command");
      return "";
    }
    lock_out_by_key((*remote.F)[entry], top_page, "command");
    if (w.holding && tuned_ten_hz(w.frequency) == c.ten_hz) steering_presses.next = true;
    if (remote.holding && tuned_ten_hz(remote.held) == c.ten_hz) remote.holding = false;
    return "";
  }
  if (c.command == "pause") {
    if (!w.steps) return "no frequencies";
    if (remote.paused) return "paused already";
    // A pause drops the broker's hold, so resume goes back to the plan, not to the held frequency.
    end_holds(w);
    remote.paused = true;
    remote.paused_by = c.user;
    return "";
  }
  if (c.command == "resume") {
    if (!remote.paused && !remote.holding) return "not paused";
    remote.paused = false;
    end_holds(w);
    return "";
  }
  // hold
  if (!w.steps) return "no frequencies";
  if (locked_out(entry)) return "locked out";
  // Must precede the lines below, because it clears remote.holding.
  end_holds(w);
  remote.paused = false;
  remote.holding = true;
  remote.held = (*remote.F)[entry];
  return "";
}

/// The user as row 24 shows it: printable ASCII, others as '?'.
std::string shown_user(const std::string& user) {
  std::string out = user;
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c < ' ' || c > '~'; }, '?');
  return out;
}

}  // namespace

void start_remote_steering(const FrequencyTable& F, float count) {
  remote = RemoteState{};
  remote.F = &F;
  // Clamped before the cast, so the search in plan_entry stays inside the table.
  remote.steps = static_cast<int>(std::clamp(count, 0.0f, static_cast<float>(kTableLast)));
}

bool remote_command_waiting() {
  CommandQueue* q = steering().commands;
  return q != nullptr && q->waiting();
}

void take_remote_command(const CommandWindow& window, float top_page) {
  CommandQueue* q = steering().commands;
  if (q == nullptr || remote.F == nullptr) return;
  const std::optional<RemoteCommand> c = q->take();
  if (!c) return;
  float frequency = 0;
  const std::string reason =
      c->refused.empty() ? carry_out(*c, window, top_page, frequency) : c->refused;
  // A command refused on reading never reaches carry_out; its frequency, if it has one, is filled
  // in here.
  if (frequency == 0 && c->ten_hz != 0) frequency = static_cast<float>(c->ten_hz) / 100.0f;
  q->answer(*c, reason);
  const std::string result =
      "by " + c->user + ": " + (reason.empty() ? std::string("done") : "refused: " + reason);
  notify_command({c->command, c->user, result, frequency, time_of_day(), pass_count});
}

bool remote_paused() {
  return remote.paused;
}

std::string remote_paused_line() {
  std::string line = "- paused by " + shown_user(remote.paused_by);
  // Pads or cuts: the prefix takes 12 characters, leaving 26 for the user.
  line.resize(38, ' ');
  return line;
}

bool remote_held(float& khz) {
  if (!remote.holding || remote.paused) return false;
  khz = remote.held;
  return true;
}

}  // namespace korvel
