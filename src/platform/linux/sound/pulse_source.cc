/*
 * Records blocks of 16-bit mono sound from a PulseAudio source into the sample ring on one thread,
 * and connects again after a failed read. That thread and the object's owner share the stop flag
 * and the pending notice, both under the mutex; the condition variable cuts short the pause
 * between attempts when the object goes. Listing the source names is separate and runs a main loop
 * of its own.
 */
#include "platform/linux/sound/pulse_source.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <chrono>
#include <utility>

#include "platform/linux/host/host_clock.h"

namespace korvel {
namespace {

// In samples: 16000 / 50 = 320, which is 640 bytes in this format.
constexpr std::size_t kBlock = kCaptureRate / 50;  ///< 20 ms a read

pa_simple* connect(const std::string& source, std::string& why) {
  const pa_sample_spec format{PA_SAMPLE_S16LE, kCaptureRate, 1};
  // Small fragments: the ring is at most 20 ms behind the air.
  pa_buffer_attr attr{};
  // The value -1 leaves a field to the server; fragsize alone is set here, to one block.
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = static_cast<uint32_t>(-1);
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(kBlock * sizeof(std::int16_t));
  int error = 0;
  // A null device name asks the server for its default source.
  pa_simple* s = pa_simple_new(nullptr, "korvel", PA_STREAM_RECORD,
                               source == "default" ? nullptr : source.c_str(), "receiver", &format,
                               nullptr, &attr, &error);
  if (s == nullptr) why = pa_strerror(error);
  return s;
}

}  // namespace

PulseSource::~PulseSource() {
  {
    // Setting the flag under the mutex means a wait that has just tested it cannot miss the
    // notification.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stop_cv_.notify_all();
  thread_.end_within(std::chrono::seconds(1));
}

bool PulseSource::check(std::string& why) {
  pa_simple* s = connect(source_, why);
  if (s == nullptr) return false;
  pa_simple_free(s);
  return true;
}

void PulseSource::start() {
  thread_.start([this] { run(); });
}

std::string PulseSource::take_notice() {
  std::lock_guard lock(mutex_);
  return std::exchange(notice_, "");
}

// True when the stop was asked for, even before the call; false once the whole time has passed.
bool PulseSource::wait_or_stop(double seconds) {
  std::unique_lock lock(mutex_);
  return stop_cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stop_; });
}

void PulseSource::run() {
  std::vector<std::int16_t> block(kBlock);
  // Tells a reconnection from the first connection, which gives no "back" notice.
  bool lost = false;
  for (;;) {
    std::string why;
    pa_simple* s = connect(source_, why);
    if (s == nullptr) {
      if (wait_or_stop(1.0)) return;
      continue;
    }
    if (lost) {
      std::lock_guard lock(mutex_);
      notice_ = "- sound source back";
    }
    lost = false;
    for (;;) {
      {
        // The flag is looked at once a block, so a stop during a read takes effect after that read
        // returns.
        std::lock_guard lock(mutex_);
        if (stop_) {
          pa_simple_free(s);
          return;
        }
      }
      int error = 0;
      if (pa_simple_read(s, block.data(), block.size() * sizeof(std::int16_t), &error) < 0) break;
      // The block's last sample left the source `latency` ago.
      const pa_usec_t latency = pa_simple_get_latency(s, &error);
      // In seconds: with the clock at 100.00 s and a latency of 30000 us, the block ended at 99.97
      // s. A latency that cannot be had counts as 0.
      const double t_end =
          now_ms() / 1e3 -
          (latency == static_cast<pa_usec_t>(-1) ? 0 : static_cast<double>(latency) / 1e6);
      ring_.push(block, t_end);
    }
    pa_simple_free(s);
    ring_.gap();
    ++losses_;
    lost = true;
    {
      std::lock_guard lock(mutex_);
      // One notice is held at a time: a "back" that comes before this is taken replaces it.
      notice_ = "- sound source lost";
    }
    if (wait_or_stop(1.0)) return;
  }
}

std::vector<std::string> pulse_source_names() {
  std::vector<std::string> names;
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) return names;
  pa_context* ctx = pa_context_new(pa_mainloop_get_api(loop), "korvel");
  struct State {
    std::vector<std::string>* names;
    bool done = false;
  } state{&names};
  // A non-zero eol is the end of the list or an error, and either one ends the loop below. The
  // lambda captures nothing, so that it can serve as a C callback; its state comes through `user`.
  const auto info = [](pa_context*, const pa_source_info* i, int eol, void* user) {
    auto& st = *static_cast<State*>(user);
    if (eol != 0) {
      st.done = true;
      return;
    }
    if (i != nullptr && i->name != nullptr) st.names->emplace_back(i->name);
  };
  const double deadline = now_ms() + 1000;
  bool asked = false;
  if (ctx != nullptr && pa_context_connect(ctx, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0) {
    while (!state.done && now_ms() < deadline) {
      const pa_context_state_t cs = pa_context_get_state(ctx);
      if (!PA_CONTEXT_IS_GOOD(cs)) break;
      // The list can be asked for once the context is ready, and `asked` keeps later turns from
      // asking again and doubling the names.
      if (cs == PA_CONTEXT_READY && !asked) {
        pa_operation* op = pa_context_get_source_info_list(ctx, info, &state);
        // Dropping this reference does not cancel the request.
        if (op != nullptr) pa_operation_unref(op);
        asked = true;
      }
      // Each turn waits at most 100 ms, so the deadline holds.
      pa_mainloop_prepare(loop, 100000);
      pa_mainloop_poll(loop);
      pa_mainloop_dispatch(loop);
    }
  }
  // The context uses the loop's API, so it goes before the loop.
  if (ctx != nullptr) {
    pa_context_disconnect(ctx);
    pa_context_unref(ctx);
  }
  pa_mainloop_free(loop);
  return names;
}

}  // namespace korvel
