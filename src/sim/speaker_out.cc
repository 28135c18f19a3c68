#include "sim/speaker_out.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdio>
#include <vector>

namespace korvel::sim {
namespace {

constexpr std::size_t kBlock = kSpeakerRate / 50;  ///< 20 ms a write
constexpr double kLead = 0.06;                     ///< seconds written ahead of the radio's clock

pa_simple* connect(const std::string& sink, std::string& why) {
  const pa_sample_spec format{PA_SAMPLE_S16LE, kSpeakerRate, 1};
  // A short buffer: what the speaker plays follows the tuning within about 60 ms.
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = static_cast<uint32_t>(3 * kBlock * sizeof(std::int16_t));
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(-1);
  int error = 0;
  pa_simple* s = pa_simple_new(nullptr, "ft736r-sim", PA_STREAM_PLAYBACK,
                               sink == "default" ? nullptr : sink.c_str(), "receiver", &format,
                               nullptr, &attr, &error);
  if (s == nullptr) why = pa_strerror(error);
  return s;
}

}  // namespace

SpeakerOutput::SpeakerOutput(Band band, std::string sink)
    : band_(std::move(band)), sink_(std::move(sink)) {}

SpeakerOutput::~SpeakerOutput() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stop_cv_.notify_all();
  thread_.end_within(std::chrono::seconds(1));
}

bool SpeakerOutput::check(std::string& why) {
  pa_simple* s = connect(sink_, why);
  if (s == nullptr) return false;
  pa_simple_free(s);
  return true;
}

void SpeakerOutput::start(std::chrono::steady_clock::time_point radio_start) {
  radio_start_ = radio_start;
  thread_.start([this] { run(); });
}

void SpeakerOutput::heard(std::optional<std::size_t> index) {
  heard_.store(index ? static_cast<long>(*index) : -1, std::memory_order_relaxed);
}

bool SpeakerOutput::wait_or_stop(std::chrono::milliseconds d) {
  std::unique_lock lock(mutex_);
  return stop_cv_.wait_for(lock, d, [this] { return stop_; });
}

void SpeakerOutput::run() {
  Speaker speaker(band_, kSpeakerRate);
  std::vector<std::int16_t> block(kBlock);
  bool said = false;  // the loss was told; told again only after a connection
  for (;;) {
    std::string why;
    pa_simple* s = connect(sink_, why);
    if (s == nullptr) {
      if (!said) std::fprintf(stderr, "ft736r-sim: no sound (%s); trying again\n", why.c_str());
      said = true;
      if (wait_or_stop(std::chrono::seconds(1))) return;
      continue;
    }
    said = false;
    const auto radio_now = [this] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - radio_start_).count();
    };
    // The samples' own clock, set from the radio's at each connection.
    double t0 = radio_now();
    for (long n = 0;; n += kBlock) {
      // A sink that takes seconds at a time (a null sink nobody records) must
      // not put the speaker seconds behind the tuning: at most kLead ahead,
      // and a clock fallen behind (a sink that stalled) catches up.
      const double lead = t0 + static_cast<double>(n) / kSpeakerRate - radio_now();
      if (lead > kLead &&
          wait_or_stop(std::chrono::milliseconds(static_cast<long>((lead - kLead / 2) * 1000)))) {
        pa_simple_free(s);
        return;
      }
      if (lead < -kLead * 4) {
        t0 = radio_now();
        n = 0;
      }
      {
        std::lock_guard lock(mutex_);
        if (stop_) {
          pa_simple_free(s);
          return;
        }
      }
      const long h = heard_.load(std::memory_order_relaxed);
      speaker.heard(h < 0 ? std::nullopt : std::optional<std::size_t>(h));
      speaker.render(t0 + static_cast<double>(n) / kSpeakerRate, block);
      int error = 0;
      // Blocks until the server has room: the sink's clock paces the thread.
      if (pa_simple_write(s, block.data(), block.size() * sizeof(std::int16_t), &error) < 0) {
        std::fprintf(stderr, "ft736r-sim: the sound server went away (%s); trying again\n",
                     pa_strerror(error));
        said = true;
        break;
      }
    }
    pa_simple_free(s);
    if (wait_or_stop(std::chrono::seconds(1))) return;
  }
}

}  // namespace korvel::sim
