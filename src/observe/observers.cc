/*
 * Keeps one process-wide list of observers and passes each scan event along it on the caller's
 * thread, so a slow observer delays those after it and the caller. Nothing here locks: adding,
 * clearing and notifying must not overlap between threads.
 */
#include "observe/observers.h"

#include <utility>
#include <vector>

namespace korvel {
namespace {

// in_order sets the order of calls for both kinds of observer; owned only keeps alive those handed
// over by unique_ptr.
struct Registry {
  std::vector<ScanObserver*> in_order;
  std::vector<std::unique_ptr<ScanObserver>> owned;
};

Registry& observers() {
  static Registry all;
  return all;
}

template <class F>
void tell_all(F&& f) {
  // An observer may notify again from here, as the clips output does from tick, but adding or
  // clearing would invalidate the loop.
  for (ScanObserver* o : observers().in_order) f(*o);
}

}  // namespace

void add_observer(std::unique_ptr<ScanObserver> observer) {
  // The pointer is taken before the move below leaves observer null.
  observers().in_order.push_back(observer.get());
  observers().owned.push_back(std::move(observer));
}

void add_observer(ScanObserver& observer) {
  observers().in_order.push_back(&observer);
}

void clear_observers() {
  observers().in_order.clear();
  observers().owned.clear();
}

void notify_run_start(const RunStart& run) {
  tell_all([&](ScanObserver& o) { o.run_start(run); });
}
void notify_hit(const Hit& hit) {
  tell_all([&](ScanObserver& o) { o.hit(hit); });
}
void notify_hold(const HoldChange& change) {
  tell_all([&](ScanObserver& o) { o.hold(change); });
}
void notify_save(const std::string& action, const std::string& saved_time, int32_t pass,
                 const std::string& file_name) {
  // Only saved_to is called: its default forwards to save, so calling both would report one save
  // twice.
  tell_all([&](ScanObserver& o) { o.saved_to(action, saved_time, pass, file_name); });
}
void notify_print(const std::string& printed_time, int32_t pass) {
  tell_all([&](ScanObserver& o) { o.print(printed_time, pass); });
}
void notify_tick() {
  tell_all([](ScanObserver& o) { o.tick(); });
}
void notify_before_wait() {
  tell_all([](ScanObserver& o) { o.before_wait(); });
}
void notify_line(const LineChange& change) {
  tell_all([&](ScanObserver& o) { o.line(change); });
}
void notify_lockout(const Lockout& lockout) {
  tell_all([&](ScanObserver& o) { o.lockout(lockout); });
}
void notify_clip(const Clip& clip) {
  tell_all([&](ScanObserver& o) { o.clip(clip); });
}
void notify_command(const Command& command) {
  tell_all([&](ScanObserver& o) { o.command(command); });
}
void notify_run_end(const RunEnd& end) {
  tell_all([&](ScanObserver& o) { o.run_end(end); });
}

}  // namespace korvel
