#include "audio/sample_ring.h"

#include <algorithm>
#include <cmath>

namespace korvel {

SampleRing::SampleRing(int rate, double seconds)
    : rate_(rate), buf_(static_cast<std::size_t>(std::max(1.0, std::ceil(rate * seconds)))) {}

void SampleRing::push(std::span<const std::int16_t> samples, double t_end) {
  {
    std::lock_guard lock(mutex_);
    for (const std::int16_t s : samples) {
      buf_[static_cast<std::size_t>(total_ % static_cast<std::int64_t>(buf_.size()))] = s;
      ++total_;
    }
    t_total_ = t_end;
  }
  pushed_.notify_all();
}

void SampleRing::gap() {
  {
    std::lock_guard lock(mutex_);
    first_ = total_;
    ++gaps_;
  }
  pushed_.notify_all();
}

SampleRing::Cut SampleRing::copy(double from, double to, std::vector<std::int16_t>& out) const {
  std::lock_guard lock(mutex_);
  return copy_locked(from, to, out);
}

SampleRing::Cut SampleRing::copy_locked(double from, double to,
                                        std::vector<std::int16_t>& out) const {
  out.clear();
  if (to <= from) return Cut::whole;
  std::int64_t a = index_locked(from);
  const std::int64_t b = index_locked(to);
  if (b > total_) return Cut::not_yet;
  // A span begun before the source's first sample has lost nothing: it begins there.
  if (gaps_ == 0 && a < 0 && b > 0) a = 0;
  const std::int64_t oldest = std::max(first_, total_ - static_cast<std::int64_t>(buf_.size()));
  if (a < oldest) return Cut::lost;
  out.reserve(static_cast<std::size_t>(b - a));
  for (std::int64_t k = a; k < b; ++k) {
    out.push_back(buf_[static_cast<std::size_t>(k % static_cast<std::int64_t>(buf_.size()))]);
  }
  return Cut::whole;
}

std::int64_t SampleRing::index_locked(double t) const {
  // Sample k sounded at t_total_ - (total_ - k) / rate.
  return total_ - static_cast<std::int64_t>(std::llround((t_total_ - t) * rate_));
}

std::int64_t SampleRing::index_at(double t) const {
  std::lock_guard lock(mutex_);
  // Before the first sample no time is placed yet: a reader begins with that sample.
  return total_ == 0 ? 0 : index_locked(t);
}

std::int64_t SampleRing::count() const {
  std::lock_guard lock(mutex_);
  return total_;
}

std::int64_t SampleRing::take(std::int64_t& next, std::int64_t end,
                              std::vector<std::int16_t>& out) const {
  std::lock_guard lock(mutex_);
  out.clear();
  // Before the source's first sample (and no gap since) nothing was lost: it begins there.
  if (gaps_ == 0 && next < 0) next = std::min<std::int64_t>(0, end);
  const std::int64_t oldest = std::max(first_, total_ - static_cast<std::int64_t>(buf_.size()));
  const std::int64_t gone = std::max<std::int64_t>(0, std::min(end, oldest) - next);
  next += gone;
  const std::int64_t to = std::min(end, total_);
  for (; next < to; ++next) {
    out.push_back(buf_[static_cast<std::size_t>(next % static_cast<std::int64_t>(buf_.size()))]);
  }
  return gone;
}

bool SampleRing::wait_until_time(double t, std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  const std::int64_t gaps = gaps_;
  pushed_.wait_until(lock, deadline, [&] { return t_total_ >= t || gaps_ != gaps; });
  return t_total_ >= t;
}

}  // namespace korvel
