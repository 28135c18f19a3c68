// The paused scan's wait on the real machine and real threads: the scan's
// thread sleeps through a key window while nothing comes, and a command that
// the broker's thread queues ends the wait at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "control/remote_commands.h"
#include "control/steering_keys.h"
#include "platform/linux/real_machine.h"
#include "platform/pc.h"
#include "scan/remote_steering.h"
#include "scan/steering.h"
#include "testing/real_test_support.h"
#include "testing/thread_wakeups.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;

TEST(PausedWait, SleepsThroughTheWindowUntilACommandComes) {
  const testing::ScopedEnv headless("KORVEL_HEADLESS", "1");
  CommandQueue queue;
  std::atomic<bool> waiting{false};
  std::atomic<double> waited{-1};
  const testing::NewThreadWakeups wakeups;
  std::thread scan([&] {
    auto m = make_real_machine();
    power_on(*m);
    Machine* machine = m.get();
    queue.set_scan_waker([machine] { machine->wake(); });
    steering().commands = &queue;
    const double start = m->monotonic();
    waiting = true;
    // A paused scan's key window, as long as a slow plan's dwell.
    steering_pause(10000, remote_command_waiting);
    waited = m->monotonic() - start;
    queue.set_scan_waker(nullptr);
    steering() = Steering{};
  });
  while (!waiting) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(200ms);  // the wait has begun
  const long before = wakeups.count();
  std::this_thread::sleep_for(1500ms);
  const long woke = wakeups.count() - before;
  queue.offer(read_command("page", R"({"id":"r","command":"resume"})", false));
  scan.join();
  // A thread on a timer of a key window's 100 ms would wake 15 times.
  EXPECT_LE(woke, 2);
  EXPECT_GE(waited, 1.6);
  EXPECT_LT(waited, 3.0);
  EXPECT_TRUE(queue.waiting());
}

}  // namespace
}  // namespace korvel
