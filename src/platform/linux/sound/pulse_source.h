// A PulseAudio (or PipeWire) source captured into a sample ring, on a thread
// of its own, all the time the scan runs. A sound server that goes away leaves
// a gap in the ring, a notice for row 24 once, and is dialled again every
// second; the scan never waits for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "audio/sample_ring.h"
#include "base/bounded_thread.h"

namespace korvel {

inline constexpr int kCaptureRate = 16000;  ///< a voice rate, mono

class PulseSource {
 public:
  /// `source`: a source's name, or "default" for the server's default one.
  PulseSource(std::string source, SampleRing& ring) : source_(std::move(source)), ring_(ring) {}
  ~PulseSource();

  /// Connects once to try the source; false with the reason when it cannot.
  bool check(std::string& why);
  void start();
  /// What row 24 should say, once ("- sound source lost"), or "".
  std::string take_notice();
  /// Times the source was lost during the run.
  long losses() const { return losses_.load(); }

 private:
  void run();
  bool wait_or_stop(double seconds);

  std::string source_;
  SampleRing& ring_;
  std::atomic<long> losses_{0};
  std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
  std::string notice_;
  BoundedThread thread_;  ///< last: it ends before what it uses
};

/// The names of the sources the sound server has, for a message; empty when
/// it cannot be asked within a second.
std::vector<std::string> pulse_source_names();

}  // namespace korvel
