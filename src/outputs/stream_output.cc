#include "outputs/stream_output.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "audio/on_air.h"
#include "audio/opus_stream.h"
#include "audio/sample_ring.h"
#include "base/bounded_thread.h"
#include "base/icecast_url.h"
#include "control/standing_notice.h"
#include "outputs/clips_output.h"
#include "outputs/icecast_link.h"
#include "platform/linux/host/host_clock.h"
#include "platform/linux/host/settings.h"

namespace korvel {
namespace {

constexpr double kFirstRetry = 1;         ///< seconds before a server that failed is dialled again
constexpr double kLongestRetry = 30;      ///< the pause doubles up to this
constexpr double kMostBehind = 10;        ///< seconds of sound the sender may lag; older is dropped
constexpr double kSteadyLink = 2;         ///< a link this old that breaks is dialled again at once
constexpr double kLateEnd = 1;            ///< seconds the end waits past its time for the sound
constexpr long kMostQueued = 64L * 1024;  ///< bytes the server may leave unread: 20 s of sound
constexpr double kStalled = 15;           ///< seconds with that much unread: the server is gone
constexpr double kLastFlush = 1.5;        ///< seconds the end gives what is queued
constexpr double kPoll = 0.02;            ///< how often a transmission under way looks for sound
constexpr double kIdlePoll = 0.25;        ///< off air
constexpr auto kEndWithin = std::chrono::milliseconds(3000);  ///< for the last sound at the end

double now_s() {
  return now_ms() / 1e3;
}

/// What the scan's thread and the stream's share; the stream's thread holds
/// it too, so that a thread left to the process's exit never outlives it.
struct Shared {
  std::mutex mutex;
  std::condition_variable wake;
  OnAir air;
  float frequency = 0;  ///< the latest hit's, for the title of its transmission
  bool ending = false;  ///< the run is over: send what is due, then leave
  std::string notice;   ///< for row 24 and the journal, not yet taken
  double unsent = 0;    ///< seconds of sound on air that did not go
  std::string why_unsent;

  void note(std::string text) {
    std::lock_guard lock(mutex);
    notice = std::move(text);
  }
  void not_sent(double seconds, const std::string& why) {
    if (seconds <= 0) return;
    std::lock_guard lock(mutex);
    unsent += seconds;
    why_unsent = why;
  }
};

/// The stream's thread: the link, the encoder and where it is in the ring.
class Sender {
 public:
  Sender(std::shared_ptr<Shared> shared, std::shared_ptr<SampleRing> ring, const IcecastUrl& url)
      : shared_(std::move(shared)), ring_(std::move(ring)), link_(url), enc_(ring_->rate()) {}

  void run() {
    for (;;) {
      std::optional<AirSpan> span;
      bool ending = false;
      {
        std::lock_guard lock(shared_->mutex);
        // The transmission under way is asked for by its start: the sound's
        // clock and the monotonic one drift apart, so not by the samples sent.
        span = shared_->air.next(in_span_ ? from_ : sent_to_);
        ending = shared_->ending;
      }
      const double now = now_s();
      if (link_.connected()) keep_flowing(now);
      // The first dial tells at once whether the server is there; later ones
      // come when there is sound to send.
      if ((span || !dialled_) && !ending) dial(now);
      if (span) {
        send_span(*span, now, ending);
        if (in_span_) {
          ring_->wait_until_time(now + kPoll,
                                 std::chrono::steady_clock::now() + std::chrono::milliseconds(40));
        }
        continue;
      }
      if (ending) break;
      std::unique_lock lock(shared_->mutex);
      const double wait = link_.queued() > 0 ? kPoll : kIdlePoll;
      shared_->wake.wait_for(lock, std::chrono::duration<double>(wait), [&] {
        return shared_->ending || shared_->air.next(sent_to_).has_value();
      });
    }
    // What the server has not taken yet gets a moment; the rest is counted.
    const double until = now_s() + kLastFlush;
    std::string why;
    while (link_.queued() > 0 && now_s() < until && link_.flush(why)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    shared_->not_sent(static_cast<double>(link_.queued()) * 8 / kStreamBitrate,
                      "the server was slow");
    link_.close();
  }

 private:
  void dial(double now) {
    if (link_.connected() || now < next_try_) return;
    dialled_ = true;
    std::string notice, why;
    if (link_.open(notice, why)) {
      linked_at_ = now;
      retry_ = kFirstRetry;
      if (!notice_said_.empty()) shared_->note("- stream back");
      notice_said_.clear();
      return;
    }
    why_ = why;
    next_try_ = now + retry_;
    retry_ = std::min(retry_ * 2, kLongestRetry);
    // Said once an outage: a link that broke is the stream lost, unless the login is refused.
    if (notice_said_.empty()) {
      notice_said_ = broke_ && notice != "- stream login refused" ? "- stream lost" : notice;
      shared_->note(notice_said_);
    }
  }

  /// Pushes what is queued; a server that has left too much unread too long is gone.
  void keep_flowing(double now) {
    std::string why;
    if (!link_.flush(why)) {
      broken(why);
      return;
    }
    if (link_.queued() <= kMostQueued) {
      full_since_ = -1;
    } else if (full_since_ < 0) {
      full_since_ = now;
    } else if (now - full_since_ > kStalled) {
      full_since_ = -1;
      link_.close();
      linked_at_ = now;  // not at once: dialled again after the pause
      broken("the server took nothing for 15 s");
    }
  }

  /// Sends what is there of the transmission `span` from where the last call left off.
  void send_span(const AirSpan& span, double now, bool ending) {
    const double rate = ring_->rate();
    // A hit before the source's first sound: its span is placed once the sound comes.
    if (ring_->count() == 0 && !ending) return;
    if (!in_span_) {
      in_span_ = true;
      from_ = span.from;
      next_ = link_first_ = ring_->index_at(span.from);
    }
    const std::int64_t end =
        span.to == kOpenEnd ? std::numeric_limits<std::int64_t>::max() : ring_->index_at(span.to);
    // A sender that fell behind (a slow server, none) drops the oldest sound.
    const std::int64_t newest = ring_->index_at(now);
    const std::int64_t keep_from =
        std::min(end, newest - static_cast<std::int64_t>(kMostBehind * rate));
    if (keep_from > next_) {
      shared_->not_sent(static_cast<double>(keep_from - next_) / rate, why_);
      next_ = keep_from;
    }
    // The end waits a little for the sound it is due; what does not come is not sent.
    const bool give_up = ending && (!link_.connected() || now > span.to + kLateEnd);
    // A server that does not read what it has is sent nothing more: the ring keeps the sound.
    const bool slow = link_.connected() && link_.queued() > kMostQueued;
    if (slow) why_ = "the server was slow";
    if (link_.connected() && !slow) {
      if (!enc_.begun()) begin_link();
      std::vector<std::int16_t> samples;
      const std::int64_t gone = ring_->take(next_, end, samples);
      shared_->not_sent(static_cast<double>(gone) / rate, "no sound from the source then");
      if (enc_.begun() && !samples.empty()) {
        std::string pages;
        enc_.write(samples, pages);
        send(pages);
      }
    }
    if (give_up && next_ < end) {
      shared_->not_sent(static_cast<double>(std::min(end, newest) - next_) / rate,
                        link_.connected() ? "no sound from the source then" : why_);
      next_ = end;
    }
    if (next_ < end) return;
    // The transmission is over: its link of the chain ends.
    if (enc_.begun()) {
      std::string pages;
      enc_.end(pages);
      send(pages);
      if (!link_.connected() && !give_up) return;  // sent again from the link's start
    }
    in_span_ = false;
    sent_to_ = span.to;
    std::lock_guard lock(shared_->mutex);
    shared_->air.sent_to(span.to);
  }

  void begin_link() {
    char title[48];
    std::snprintf(title, sizeof title, "%.4f MHz", frequency() / 1000.0);
    std::string pages;
    link_first_ = next_;
    if (enc_.begin(title, pages).empty()) send(pages);
  }

  void send(const std::string& pages) {
    std::string why;
    if (pages.empty() || link_.send(pages, why)) return;
    broken(why);
  }

  /// The connection is gone. A server that closed a quiet link takes the
  /// first write and refuses the next: the link's sound goes again from its
  /// start on a new connection.
  void broken(const std::string& why) {
    why_ = why;
    std::string discard;
    enc_.end(discard);
    next_ = std::max(link_first_, next_ - static_cast<std::int64_t>(kMostBehind * ring_->rate()));
    const double now = now_s();
    broke_ = true;
    if (now - linked_at_ >= kSteadyLink) {
      next_try_ = now;  // at once: most often the server only dropped a quiet source
    } else {
      next_try_ = now + retry_;
      retry_ = std::min(retry_ * 2, kLongestRetry);
      if (notice_said_.empty()) shared_->note("- stream lost");
      notice_said_ = "- stream lost";
    }
  }

  float frequency() {
    std::lock_guard lock(shared_->mutex);
    return shared_->frequency;
  }

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<SampleRing> ring_;
  IcecastLink link_;
  OpusStream enc_;
  bool dialled_ = false;
  bool broke_ =
      false;  ///< a link broke: a failed dial is the stream lost, not a server never there
  double linked_at_ = 0;
  double full_since_ = -1;  ///< since when the server has left too much unread
  double next_try_ = 0;
  double retry_ = kFirstRetry;
  std::string notice_said_;  ///< the outage's notice, said once
  std::string why_ = "the server could not be reached";
  bool in_span_ = false;
  double from_ = 0;              ///< the transmission's start
  std::int64_t link_first_ = 0;  ///< the first sample of the link of the chain under way
  std::int64_t next_ = 0;        ///< the next sample to send
  double sent_to_ = 0;           ///< the end of the last transmission sent
};

class StreamOutput : public ScanObserver {
 public:
  StreamOutput(const IcecastUrl& url, std::shared_ptr<SampleRing> ring)
      : shown_url_(url.shown()), shared_(std::make_shared<Shared>()) {
    auto sender = std::make_shared<Sender>(shared_, std::move(ring), url);
    thread_.start([sender] { sender->run(); });
  }

  ~StreamOutput() override {
    finish();
    std::lock_guard lock(shared_->mutex);
    if (shared_->unsent > 0.05 || shared_->air.dropped() > 0) {
      std::fprintf(stderr, "korvel: stream %s: %.1f s of sound not sent", shown_url_.c_str(),
                   shared_->unsent);
      if (shared_->air.dropped() > 0) {
        std::fprintf(stderr, " and %ld transmissions", shared_->air.dropped());
      }
      std::fprintf(stderr, ": %s\n", shared_->why_unsent.c_str());
    }
  }

  OutputNotes& notes() { return notes_; }

  void run_start(const RunStart& run) override { dwell_ = run.delay / 1000; }

  void hit(const Hit& hit) override {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->air.hit(now_s(), dwell_, hit.holds);
      shared_->frequency = hit.frequency;
    }
    shared_->wake.notify_all();
  }

  void hold(const HoldChange& change) override {
    if (!change.ended) return;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->air.hold_ended(now_s());
    }
    shared_->wake.notify_all();
  }

  void tick() override {
    std::string notice;
    {
      std::lock_guard lock(shared_->mutex);
      notice = std::exchange(shared_->notice, "");
    }
    const double t = now_s();
    if (!notice.empty()) {
      notes_.say(notice);
      shown_.start(std::move(notice), t);
    }
    shown_.show_while_standing(t);
  }

  void run_end(const RunEnd&) override { finish(); }

 private:
  /// The transmission under way ends now; its last sound goes within a bound.
  void finish() {
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->ending) return;
      shared_->ending = true;
      shared_->air.run_ended(now_s());
    }
    shared_->wake.notify_all();
    thread_.end_within(kEndWithin);
  }

  const std::string shown_url_;
  std::shared_ptr<Shared> shared_;
  OutputNotes notes_;
  double dwell_ = 0;
  StandingNotice shown_;  ///< on row 24 while it stands
  BoundedThread thread_;  ///< last: it ends before what it uses
};

}  // namespace

bool open_stream_output(const std::string& value, OpenOutput& out, std::string& message) {
  // The value holds a password: the message names the setting, not its value.
  const std::string source = setting_from_environment("stream") ? setting_variable("stream")
                                                                : std::string("the stream setting");
  std::string problem;
  const std::optional<IcecastUrl> url = parse_icecast_url(value, problem);
  if (!url) {
    message = "korvel: " + source + ": " + problem;
    return false;
  }
  std::shared_ptr<SampleRing> ring = audio_capture();
  if (!ring) {
    message = "korvel: " + source +
              " needs the audio setting: the sound it sends is the audio source's (KORVEL_AUDIO)";
    return false;
  }
  auto stream = std::make_unique<StreamOutput>(*url, std::move(ring));
  out.notes_to = [s = stream.get()](RecordWriter& journal) { s->notes() = {&journal, "stream"}; };
  out.observer = std::move(stream);
  return true;
}

}  // namespace korvel
