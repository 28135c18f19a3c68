#include "outputs/influx_output.h"

#include <httplib.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "base/parse_number.h"
#include "net/queued_sink.h"
#include "outputs/influx_form.h"
#include "platform/linux/host/settings.h"

namespace korvel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kGather{1000};          ///< a batch waits this long for more points
constexpr milliseconds kFirstPause{500};       ///< before trying a failed batch again
constexpr milliseconds kLongestPause{8000};    ///< the pause doubles up to this
constexpr milliseconds kConnectTimeout{3000};  ///< to open the connection
constexpr milliseconds kAnswerTimeout{3000};   ///< for each read or write on it
constexpr milliseconds kShortestTimeout{100};  ///< while draining at the end
constexpr std::size_t kAnswerBytes = 4096;  ///< of the server's answer kept; the rest is not read
constexpr std::size_t kReasonChars = 200;   ///< of its error text in the end's message

/// What became of one write.
struct Outcome {
  enum { written, kept, refused } what = written;
  long refused_points = 0;  ///< of a refused batch: all, or the dropped=N of a partial write
  const char* notice = "";
  std::string problem;
};

/// The server's reason from its JSON answer {"error":"..."}, printable and short.
std::string reason_of(const std::string& answer, const httplib::Response& res) {
  std::string text;
  const nlohmann::json j = nlohmann::json::parse(answer, nullptr, false);
  if (j.is_object() && j.contains("error") && j["error"].is_string()) {
    text = j["error"].get<std::string>();
  } else {
    text = res.get_header_value("X-Influxdb-Error");
  }
  std::string out;
  for (const char c : text) {
    if (out.size() >= kReasonChars) break;
    out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  }
  return "HTTP " + std::to_string(res.status) + (out.empty() ? "" : ": " + out);
}

/// The N of "... dropped=N" at the end of a partial write's reason; nothing without it.
std::optional<long> dropped_of(const std::string& reason) {
  const std::size_t at = reason.rfind("dropped=");
  if (at == std::string::npos) return std::nullopt;
  std::string_view digits = std::string_view(reason).substr(at + 8);
  digits = digits.substr(0, digits.find_first_not_of("0123456789"));
  return parse_number<long>(digits);
}

const char* transport_problem(httplib::Error err) {
  switch (err) {
    case httplib::Error::Connection:
      return "cannot reach the server";
    case httplib::Error::ConnectionTimeout:
      return "no answer to the connection";
    case httplib::Error::Read:
      return "no answer from the server";
    case httplib::Error::Write:
      return "the server took no data";
    default:
      return "the connection failed";
  }
}

class InfluxWriter : public QueuedSink {
 public:
  explicit InfluxWriter(const InfluxUrl& url)
      : QueuedSink(url.shown(), "written", kInfluxQueueRecords), url_(url) {}

  bool launch(std::string& reason) { return start_thread(reason); }

  ~InfluxWriter() override { finish(); }

 private:
  // --- on the network thread only

  /// Sleeps until a record is queued, the end begins, or `until` has come.
  void sleep(std::optional<Clock::time_point> until) {
    int ms = -1;  // no record, no end: nothing to do until one of them wakes us
    if (until) {
      const auto left = std::chrono::ceil<milliseconds>(*until - Clock::now());
      ms = static_cast<int>(std::max<milliseconds::rep>(0, left.count()));
    }
    pollfd fd{wake_fd(), POLLIN, 0};
    if (::poll(&fd, 1, ms) > 0 && (fd.revents & POLLIN) != 0) clear_wake();
  }

  /// Posts the batch; the time-outs shrink to what is left of the drain at the end.
  Outcome post(httplib::Client& client, const std::vector<std::string>& batch,
               std::optional<Clock::time_point> drain_until) {
    milliseconds connect = kConnectTimeout;
    milliseconds answer = kAnswerTimeout;
    if (drain_until) {
      const auto half = std::chrono::duration_cast<milliseconds>(*drain_until - Clock::now()) / 2;
      connect = std::clamp(half, kShortestTimeout, kConnectTimeout);
      answer = std::clamp(half, kShortestTimeout, kAnswerTimeout);
    }
    client.set_connection_timeout(connect);
    client.set_read_timeout(answer);
    client.set_write_timeout(answer);

    httplib::Request req;
    req.method = "POST";
    req.path = url_.write_path();
    req.set_header("Content-Type", "text/plain; charset=utf-8");
    for (const std::string& point : batch) req.body.append(point).append("\n");
    std::string said;
    // A server that answers without end is not read past its first 4 KiB.
    req.content_receiver = [&said](const char* data, std::size_t n, uint64_t, uint64_t) {
      said.append(data, std::min(n, kAnswerBytes - said.size()));
      return said.size() < kAnswerBytes;
    };
    httplib::Response res;
    httplib::Error err = httplib::Error::Success;
    const bool sent = client.send(req, res, err);
    if (!sent && !(err == httplib::Error::Canceled && res.status > 0)) {
      return {Outcome::kept, 0, "- InfluxDB connection lost", transport_problem(err)};
    }
    if (res.status >= 200 && res.status < 300) return {};
    const std::string reason = reason_of(said, res);
    if (res.status == 429 || res.status >= 500 || res.status < 400) {
      return {Outcome::kept, 0, "- InfluxDB write failed", reason};
    }
    // The data or the login is refused: sending it again would be refused again.
    const long all = static_cast<long>(batch.size());
    const long dropped = std::clamp(dropped_of(reason).value_or(all), 0L, all);
    const bool login = res.status == 401 || res.status == 403;
    return {Outcome::refused, dropped,
            login ? "- InfluxDB login refused" : "- InfluxDB write refused", reason};
  }

  void deliver() override {
    httplib::Client client(url_.host, url_.port);
    client.set_keep_alive(false);  // a batch a second at most: no idle connection to go stale
    if (!url_.user.empty()) client.set_basic_auth(url_.user, url_.password);
    std::vector<std::string> batch;  // taken from the queue, counted as in flight
    Clock::time_point gathered_by{};
    Clock::time_point next_try{};
    milliseconds pause = kFirstPause;
    std::optional<Clock::time_point> drain_until;
    for (;;) {
      Clock::time_point now = Clock::now();
      if (!drain_until) {
        drain_until = QueuedSink::drain_until();
        if (drain_until) next_try = now;  // the server may be back: one more try at once
      }
      if (drain_until && now >= *drain_until) break;
      if (batch.size() < kInfluxBatchPoints) {
        std::vector<std::string> more = take(kInfluxBatchPoints - batch.size());
        if (!more.empty()) {
          if (batch.empty()) gathered_by = now + kGather;
          add_in_flight(static_cast<long>(more.size()));
          std::move(more.begin(), more.end(), std::back_inserter(batch));
        }
      }
      if (batch.empty()) {
        if (drain_until) break;  // all written
        sleep(std::nullopt);
        continue;
      }
      Clock::time_point due = next_try;
      if (!drain_until && batch.size() < kInfluxBatchPoints) due = std::max(due, gathered_by);
      if (now < due) {
        sleep(drain_until ? std::min(due, *drain_until) : due);
        continue;
      }
      const Outcome out = post(client, batch, drain_until);
      now = Clock::now();
      if (out.what == Outcome::written) {
        back();
        pause = kFirstPause;
        next_try = now;
      } else {
        lost(out.notice, out.problem);
        next_try = now + pause;
        pause = std::min(pause * 2, kLongestPause);
        if (out.what == Outcome::kept) continue;
        discard(out.refused_points, out.problem);  // the rest of a partial write was written
      }
      add_in_flight(-static_cast<long>(batch.size()));
      batch.clear();
    }
    // What did not go is queued again, so that the end counts it.
    add_in_flight(-static_cast<long>(batch.size()));
    put_back(std::move(batch));
  }

  const InfluxUrl url_;
};

}  // namespace

std::unique_ptr<RecordSink> open_influx_writer(const InfluxUrl& url, std::string& reason) {
  auto writer = std::make_unique<InfluxWriter>(url);
  if (!writer->launch(reason)) return nullptr;
  return writer;
}

bool open_influx_output(const std::string& url_text, OpenOutput& out, std::string& message) {
  // The value may hold a password: the message names the setting, not its value.
  const std::string source = setting_from_environment("influx") ? setting_variable("influx")
                                                                : std::string("the influx setting");
  std::string problem;
  const std::optional<InfluxUrl> url = parse_influx_url(url_text, problem);
  if (!url) {
    message = "korvel: " + source + ": " + problem;
    return false;
  }
  const std::string station = station_name();
  if (!influx_tag_value(station)) {
    message = "korvel: the station \"" + station +
              "\" cannot stand in an InfluxDB tag (no backslash or control character)";
    return false;
  }
  std::string reason;
  out.sink = open_influx_writer(*url, reason);
  if (!out.sink) {
    message = "korvel: " + url->shown() + ": " + reason;
    return false;
  }
  out.form = influx_form(station);
  return true;
}

}  // namespace korvel
