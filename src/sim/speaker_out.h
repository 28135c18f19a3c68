// The speaker's sound into a PulseAudio (or PipeWire) sink, on a thread of its
// own, so the CAT line is served as before. A sound server that goes away is
// said once on standard error and dialled again every second; the radio goes
// on meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "base/bounded_thread.h"
#include "sim/speaker.h"

namespace korvel::sim {

inline constexpr int kSpeakerRate = 16000;  ///< a voice rate, mono

class SpeakerOutput {
 public:
  /// Plays into `sink` ("default": the server's default sink).
  SpeakerOutput(Band band, std::string sink);
  ~SpeakerOutput();

  /// Connects once to try the sink; false with the reason when it cannot.
  bool check(std::string& why);
  /// Starts the thread; `radio_start` is the time the radio's clock counts from.
  void start(std::chrono::steady_clock::time_point radio_start);
  /// What the radio hears now (the index of a band signal), from the line's thread.
  void heard(std::optional<std::size_t> index);

 private:
  void run();
  bool wait_or_stop(std::chrono::milliseconds d);

  Band band_;
  std::string sink_;
  std::chrono::steady_clock::time_point radio_start_;
  std::atomic<long> heard_{-1};
  std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
  BoundedThread thread_;  ///< last: it ends before what it uses
};

}  // namespace korvel::sim
