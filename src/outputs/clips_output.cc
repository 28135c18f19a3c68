#include "outputs/clips_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "audio/clip_span.h"
#include "audio/opus_file.h"
#include "audio/sample_ring.h"
#include "base/parse_number.h"
#include "control/standing_notice.h"
#include "journal/journal_record.h"
#include "journal/record_writer.h"
#include "observe/observers.h"
#include "platform/linux/host/host_clock.h"
#include "platform/linux/host/settings.h"
#include "platform/linux/sound/pulse_source.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace korvel {
namespace {

constexpr double kRingSpare =
    30;  ///< seconds kept beyond the longest clip: the dwell, the pre-roll
constexpr std::size_t kPendingClips = 64;  ///< clips waiting for their sound or their file
constexpr double kLateSound = 3;           ///< seconds a clip waits past its end for its sound

double now_s() {
  return now_ms() / 1e3;
}

std::optional<double> clip_max_value(const std::string& text) {
  const std::optional<double> v = parse_number<double>(text);
  if (!v || !(*v >= 5 && *v <= 3600)) return std::nullopt;
  return v;
}

/// The local time of monotonic moment `t`.
std::tm local_at(double t) {
  const std::time_t when = std::time(nullptr) - static_cast<std::time_t>(std::lround(now_s() - t));
  std::tm tm{};
  localtime_r(&when, &tm);
  return tm;
}

double peak_dbfs(const std::vector<std::int16_t>& x) {
  int peak = 0;
  for (const std::int16_t v : x) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak == 0 ? -std::numeric_limits<double>::infinity() : 20 * std::log10(peak / 32768.0);
}

struct Job {
  ClipSpan span;
  float frequency = 0;
  int32_t pass = 0;
};

/// Why a clip was lost: what went wrong, and where (a file or folder; "" for none).
struct Loss {
  std::string reason;
  std::string where;
  /// The reason first: row 24 keeps only the start.
  std::string text() const { return where.empty() ? reason : reason + " (" + where + ")"; }
};

/// A clip not written, for the journal's record of it.
struct LostClip {
  Clip clip;
  std::string why;
};

/// "hh:mm:ss" of `tm`.
std::string clock_text(const std::tm& tm) {
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &tm);
  return text;
}

class ClipsOutput : public ScanObserver {
 public:
  ClipsOutput(std::string source, std::string folder, double longest)
      : folder_(std::move(folder)),
        longest_(longest),
        ring_(std::make_shared<SampleRing>(kCaptureRate, longest + kRingSpare)),
        source_(std::move(source), *ring_) {}

  ~ClipsOutput() override {
    finish();
    // One line for each reason, the last place it struck beside it.
    for (const auto& [reason, count] : losses_) {
      std::fprintf(stderr, "korvel: %ld %s lost: %s", count.n, count.n == 1 ? "clip" : "clips",
                   reason.c_str());
      if (!count.last_where.empty()) std::fprintf(stderr, " (%s)", count.last_where.c_str());
      std::fputc('\n', stderr);
    }
  }

  void notes_to(RecordWriter& journal) { journal_ = &journal; }

  bool check(std::string& why) { return source_.check(why); }
  const std::shared_ptr<SampleRing>& ring() const { return ring_; }
  void start() {
    source_.start();
    writer_ = std::thread([this] { write_clips(); });
  }

  void run_start(const RunStart& run) override { dwell_ = run.delay / 1000; }

  void hit(const Hit& hit) override {
    // The squelch answered at the end of the step's dwell.
    const double now = now_s();
    if (hit.holds) {
      hold_ = Job{{now - dwell_, 0, false}, hit.frequency, hit.pass};
      return;
    }
    queue({clip_span(now - dwell_, now, longest_), hit.frequency, hit.pass});
  }

  void hold(const HoldChange& change) override {
    if (!change.ended || !hold_) return;
    queue({clip_span(hold_->span.from, now_s(), longest_), hold_->frequency, hold_->pass});
    hold_.reset();
  }

  void tick() override {
    std::string notice = source_.take_notice();
    std::string clip_notice;
    std::vector<Clip> written;
    std::vector<LostClip> lost;
    {
      std::lock_guard lock(mutex_);
      written.swap(written_);
      lost.swap(lost_clips_);
      clip_notice = std::exchange(notice_, "");
    }
    for (const Clip& c : written) notify_clip(c);
    tell_journal(notice, lost);
    if (notice.empty()) notice = std::move(clip_notice);
    const double t = now_s();
    if (!notice.empty()) {
      shown_.start(std::move(notice), t);
    }
    shown_.show_while_standing(t);
  }

  void run_end(const RunEnd&) override {
    finish();
    std::vector<Clip> written;
    std::vector<LostClip> lost;
    {
      std::lock_guard lock(mutex_);
      written.swap(written_);
      lost.swap(lost_clips_);
    }
    for (const Clip& c : written) notify_clip(c);
    // Before the journal's end record: this row comes first.
    tell_journal(source_.take_notice(), lost);
  }

 private:
  /// The clips still waiting get until their sound is due (and a little);
  /// what is left then is lost.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
  }

  /// The sound server's notice and the clips lost, as the journal's output records.
  void tell_journal(const std::string& notice, const std::vector<LostClip>& lost) {
    if (journal_ == nullptr) return;
    if (!notice.empty()) journal_->output_note(kKey, notice);
    for (const LostClip& l : lost) {
      journal_->clip_lost(kKey, l.clip, std::string(kClipLostNote) + ": " + l.why);
    }
  }

  void queue(const Job& job) {
    std::lock_guard lock(mutex_);
    if (jobs_.size() >= kPendingClips) {
      lose(job, {"too many clips waiting", ""});
      return;
    }
    jobs_.push_back(job);
    wake_.notify_all();
  }

  /// Under the lock.
  void lose(const Job& job, const Loss& why) {
    LossCount& count = losses_[why.reason];
    ++count.n;
    count.last_where = why.where;
    const std::tm tm = local_at(job.span.from + kClipPreroll);
    lost_clips_.push_back({{"", job.frequency, clock_text(tm), job.span.to - job.span.from, 0,
                            job.span.cut, job.pass},
                           why.text()});
    notice_ = "- " + std::string(kClipLostNote) + ": " + why.reason;
  }

  void write_clips() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = jobs_.front();
        jobs_.pop_front();
      }
      const auto deadline =
          std::chrono::steady_clock::now() +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(std::max(0.0, job.span.to - now_s()) + kLateSound));
      const std::optional<Loss> why = write_one(job, deadline);
      if (why) {
        std::lock_guard lock(mutex_);
        lose(job, *why);
      }
    }
  }

  /// Writes one clip; nothing when written, else why it is lost.
  std::optional<Loss> write_one(const Job& job, std::chrono::steady_clock::time_point deadline) {
    ring_->wait_until_time(job.span.to, deadline);
    std::vector<std::int16_t> samples;
    if (ring_->copy(job.span.from, job.span.to, samples) != SampleRing::Cut::whole) {
      return Loss{"no sound from the source then", ""};
    }
    const std::tm tm = local_at(job.span.from + kClipPreroll);
    char day[16], stamp[16], mhz[32];
    std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
    std::strftime(stamp, sizeof stamp, "%H%M%S", &tm);
    std::snprintf(mhz, sizeof mhz, "%.4f", job.frequency / 1000.0);
    std::error_code ec;
    std::filesystem::create_directories(folder_ + "/" + day, ec);
    if (ec) return Loss{ec.message(), folder_ + "/" + day};
    // Two clips of one frequency in one second keep both: the second gets a number.
    std::string name;
    std::string why = "File exists";
    for (int n = 1; n < 100 && why == "File exists"; ++n) {
      name = std::string(day) + "/" + mhz + "_" + stamp + (n > 1 ? "-" + std::to_string(n) : "") +
             ".opus";
      why = write_opus_file(folder_ + "/" + name, samples, kCaptureRate,
                            std::string(mhz) + " MHz " + day + " " + stamp);
    }
    if (!why.empty()) return Loss{why, folder_ + "/" + name};
    Clip c{name,
           job.frequency,
           clock_text(tm),
           static_cast<double>(samples.size()) / kCaptureRate,
           peak_dbfs(samples),
           job.span.cut,
           job.pass};
    std::lock_guard lock(mutex_);
    written_.push_back(std::move(c));
    return std::nullopt;
  }

  struct LossCount {
    long n = 0;
    std::string last_where;
  };
  static constexpr std::string_view kKey = "audio";  ///< the setting, in the journal's records

  const std::string folder_;
  const double longest_;
  std::shared_ptr<SampleRing> ring_;  ///< shared with the stream, which may outlive this
  PulseSource source_;
  double dwell_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::vector<Clip> written_;  ///< for the other outputs, told on the scan's thread
  std::string notice_;         ///< for row 24, not yet taken
  StandingNotice shown_;       ///< on row 24 while it stands
  std::optional<Job> hold_;    ///< the hold under way: its step's start in span.from
  bool stopping_ = false;
  std::map<std::string, LossCount> losses_;  ///< by reason
  std::vector<LostClip> lost_clips_;         ///< for the journal, told on the scan's thread
  RecordWriter* journal_ = nullptr;          ///< the journal's writer, when there is one
  std::thread writer_;
};

/// The ring of the audio setting's output while it is open.
std::weak_ptr<SampleRing> g_capture;

}  // namespace

std::shared_ptr<SampleRing> audio_capture() {
  return g_capture.lock();
}

std::string clips_folder() {
  if (std::string folder = setting("clips"); !folder.empty()) return folder;
  const std::string journal = setting("journal");
  if (journal.empty()) return "clips";
  const std::filesystem::path beside = std::filesystem::path(journal).parent_path();
  return beside.empty() ? "clips" : (beside / "clips").string();
}

std::string clip_max_problem() {
  const std::string text = setting("clip_max");
  if (text.empty() || clip_max_value(text)) return "";
  return "korvel: " + setting_text("clip_max", text) + ": not a longest clip of 5 to 3600 seconds";
}

bool open_clips_output(const std::string& value, OpenOutput& out, std::string& message) {
  if (std::string problem = clip_max_problem(); !problem.empty()) {
    message = problem;
    return false;
  }
  const std::string text = setting("clip_max");
  const double longest = text.empty() ? kClipMaxDefault : *clip_max_value(text);
  const std::string folder = clips_folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || ::access(folder.c_str(), W_OK | X_OK) != 0) {
    message = "korvel: the clips folder " + folder +
              " cannot be written: " + (ec ? ec.message() : std::string(std::strerror(errno)));
    return false;
  }
  auto clips = std::make_unique<ClipsOutput>(value, folder, longest);
  std::string why;
  if (!clips->check(why)) {
    message = "korvel: audio " + value + ": cannot record from it: " + why;
    const std::vector<std::string> names = pulse_source_names();
    if (!names.empty()) {
      message += "\nkorvel: the sources there are:";
      for (const std::string& n : names) message += "\n  " + n;
    }
    return false;
  }
  clips->start();
  out.notes_to = [c = clips.get()](RecordWriter& journal) { c->notes_to(journal); };
  g_capture = clips->ring();
  out.observer = std::move(clips);
  return true;
}

}  // namespace korvel
