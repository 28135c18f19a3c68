// The last seconds of a sound source: samples as they come from the capture
// thread, each placed in time, so that a clip can be cut afterwards from the
// moment its step began (and a little before). One writer, any readers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace korvel {

class SampleRing {
 public:
  /// Keeps `seconds` of mono samples at `rate`.
  SampleRing(int rate, double seconds);

  int rate() const { return rate_; }

  /// Samples that have just arrived; `t_end` is the time (monotonic seconds)
  /// just after the last of them.
  void push(std::span<const std::int16_t> samples, double t_end);
  /// The source stopped: the samples until now go on, but time has a gap.
  void gap();

  enum class Cut {
    whole,    ///< every sample of the span is in `out`
    not_yet,  ///< the span ends after the newest sample
    lost,     ///< part of the span is gone (overwritten, or in a gap)
  };
  /// The samples of [from, to) (monotonic seconds); a span begun before the
  /// first sample ever (and no gap since) begins with it.
  Cut copy(double from, double to, std::vector<std::int16_t>& out) const;

  /// Waits until the ring holds samples up to `t`, a gap comes, or `deadline`
  /// (monotonic steady clock); true when they are there.
  bool wait_until_time(double t, std::chrono::steady_clock::time_point deadline) const;

  /// The index of the sample that sounds at `t` (monotonic seconds); past the
  /// newest for a time still to come; 0, the first to come, while there is none.
  std::int64_t index_at(double t) const;
  /// Samples ever pushed: the index of the next one.
  std::int64_t count() const;
  /// The samples of [next, end) that are there, in order into `out`: from
  /// `next`, or from the oldest kept when `next` is gone, up to `end` or the
  /// newest; `next` moves past them. Returns how many were gone (none before
  /// the first sample ever, as copy has it).
  std::int64_t take(std::int64_t& next, std::int64_t end, std::vector<std::int16_t>& out) const;

 private:
  Cut copy_locked(double from, double to, std::vector<std::int16_t>& out) const;
  std::int64_t index_locked(double t) const;

  const int rate_;
  mutable std::mutex mutex_;
  mutable std::condition_variable pushed_;
  std::vector<std::int16_t> buf_;
  std::int64_t total_ = 0;  ///< samples ever pushed
  double t_total_ = 0;      ///< the time just after sample total_-1
  std::int64_t first_ = 0;  ///< the first sample after the latest gap
  std::int64_t gaps_ = 0;   ///< gaps so far, for the waiters
};

}  // namespace korvel
