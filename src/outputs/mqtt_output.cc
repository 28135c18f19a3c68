#include "outputs/mqtt_output.h"

#include <mosquitto.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "net/mqtt_client.h"
#include "net/queued_sink.h"
#include "platform/linux/host/settings.h"

namespace korvel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kInFlight = 100;                  ///< records handed to libmosquitto unanswered
constexpr milliseconds kFirstPause{500};        ///< before dialling again
constexpr milliseconds kLongestPause{8000};     ///< the pause doubles up to this
constexpr milliseconds kConnectTimeout{10000};  ///< no CONNACK by then: try again
/// libmosquitto counts whole seconds: waking this much after a ping is due finds it due.
constexpr milliseconds kPingSlack{1000};
constexpr const char* kCommandLevel = "command/";  ///< PREFIX/STATION/command/USER

/// The record's kind from its JSON text, which begins {"record":"hit",...
std::string kind_of(std::string_view json) {
  constexpr std::string_view head = "{\"record\":\"";
  if (!json.starts_with(head)) return "record";
  json.remove_prefix(head.size());
  const std::size_t end = json.find('"');
  return end == std::string_view::npos ? "record" : std::string(json.substr(0, end));
}

class MqttPublisher : public QueuedSink {
 public:
  MqttPublisher(const MqttUrl& url, std::string station, bool retain_run, int keepalive_seconds,
                std::shared_ptr<CommandQueue> commands)
      : QueuedSink(url.shown(), "published", kMqttQueueRecords),
        url_(url),
        station_(std::move(station)),
        retain_run_(retain_run),
        keepalive_(keepalive_seconds),
        commands_(std::move(commands)) {
    topic_ = url_.prefix + "/" + station_ + "/";
  }

  bool launch(std::string& reason) {
    const std::string id = "korvel-" + station_ + "-" + std::to_string(::getpid());
    const MqttWill will{topic_ + "status", "offline"};
    mosq_ = new_mqtt_client(url_, id, this, &will, reason);
    if (mosq_ == nullptr) return false;
    mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
      static_cast<MqttPublisher*>(self)->on_connect(rc);
    });
    mosquitto_disconnect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
      static_cast<MqttPublisher*>(self)->on_disconnect(rc);
    });
    mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int mid) {
      static_cast<MqttPublisher*>(self)->on_published(mid);
    });
    if (commands_) {
      mosquitto_message_callback_set(mosq_,
                                     [](mosquitto*, void* self, const mosquitto_message* message) {
                                       static_cast<MqttPublisher*>(self)->on_message(*message);
                                     });
      commands_->set_broker_waker([this] { wake_thread(); });
    }
    return start_thread(reason);
  }

  ~MqttPublisher() override {
    if (commands_) commands_->set_broker_waker(nullptr);
    // A thread stuck in a name lookup keeps the client: the process ends anyway.
    if (finish() && mosq_ != nullptr) mosquitto_destroy(mosq_);
  }

 private:
  // --- on the network thread only (callbacks run inside mosquitto_loop)
  void on_connect(int rc) {
    connecting_ = false;
    if (rc != 0) {
      // 4 and 5: a bad user name or password, or not allowed.
      connection_lost(rc == 4 || rc == 5 ? "- MQTT login refused" : "- MQTT connection lost",
                      std::string("connection refused: ") + mosquitto_connack_string(rc));
      return;
    }
    connected_ = true;
    answered_ = false;
    // The broker forgets a subscription with the connection: each one asks again.
    if (commands_) {
      mosquitto_subscribe(mosq_, nullptr, (topic_ + kCommandLevel + "+").c_str(), 1);
    }
    // A broker that started afresh has lost the retained status; one not yet
    // answered is sent again by libmosquitto, so the statuses never pile up.
    if (status_mid_ < 0) publish_status("online");
  }

  /// A message on PREFIX/STATION/command/USER: read and queued for the scan
  /// (a full queue answers "busy" at once).
  void on_message(const mosquitto_message& message) {
    const std::string_view topic = message.topic != nullptr ? message.topic : "";
    const std::string head = topic_ + kCommandLevel;
    if (!topic.starts_with(head) || topic.size() == head.size()) return;
    const std::string_view user = topic.substr(head.size());
    const std::string_view payload(static_cast<const char*>(message.payload),
                                   message.payload != nullptr ? message.payloadlen : 0);
    commands_->offer(read_command(user, payload, message.retain));
  }

  /// The answers the scan gave, each on PREFIX/STATION/ack (an answer libmosquitto
  /// could not take is one the broker will not see).
  void send_answers() {
    if (!commands_) return;
    for (const std::string& answer : commands_->take_answers()) {
      int mid = 0;
      send_message(topic_ + "ack", answer, false, mid);
    }
  }

  /// The broker answered a message: the connection holds (one that takes the
  /// client and drops it before answering anything is still the same loss).
  void on_published(int mid) {
    if (records_in_flight_.erase(mid) > 0) add_in_flight(-1);
    if (mid == status_mid_) status_mid_ = -1;
    if (connected_ && !answered_) {
      answered_ = true;
      pause_ = kFirstPause;
      back();
    }
  }

  void on_disconnect(int rc) {
    const bool was = connected_;
    connected_ = false;
    connecting_ = false;
    if (was && rc != 0) connection_lost("- MQTT connection lost", "the broker went away");
  }

  /// The connection failed or went away: shown once until it is back; dialled again later.
  void connection_lost(const char* notice, std::string problem) {
    lost(notice, std::move(problem));
    next_dial_ = Clock::now() + pause_;
    pause_ = std::min(pause_ * 2, kLongestPause);
  }

  /// A record; counted as not delivered until the broker answers it.
  bool publish(const std::string& topic, const std::string& payload, bool retain = false) {
    int mid = 0;
    if (!send_message(topic, payload, retain, mid)) return false;
    records_in_flight_.insert(mid);
    add_in_flight(1);  // libmosquitto keeps it and sends it again after a reconnection
    return true;
  }

  /// The retained status: not a record, so never counted among those not published.
  bool publish_status(const char* status) {
    int mid = 0;
    if (!send_message(topic_ + "status", status, true, mid)) return false;
    status_mid_ = mid;
    return true;
  }

  bool send_message(const std::string& topic, const std::string& payload, bool retain, int& mid) {
    const int rc = mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), 1, retain);
    return rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN;
  }

  void dial() {
    const int rc = dialled_ ? mosquitto_reconnect_async(mosq_)
                            : mosquitto_connect_async(mosq_, url_.host.c_str(), url_.port,
                                                      static_cast<int>(keepalive_.count()));
    dialled_ = true;
    if (rc != MOSQ_ERR_SUCCESS) {
      connection_lost("- MQTT connection lost",
                      rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
      return;
    }
    connecting_ = true;
    connect_started_ = Clock::now();
    last_in_ = connect_started_;
  }

  /// When libmosquitto's keep-alive check surely has a ping to send: a
  /// keep-alive after the last packet came in (every packet sent is answered).
  Clock::time_point ping_due() const { return last_in_ + keepalive_ + kPingSlack; }

  /// The soonest time the loop has something to do by itself; nothing when only
  /// a record, the broker or the end can give it work.
  std::optional<Clock::time_point> next_timer(std::optional<Clock::time_point> drain_until) const {
    std::optional<Clock::time_point> at = drain_until;
    const auto sooner = [&at](Clock::time_point t) {
      if (!at || t < *at) at = t;
    };
    if (!connected_ && !connecting_) sooner(next_dial_);
    if (connecting_) sooner(connect_started_ + kConnectTimeout);
    if (connected_ || connecting_) sooner(ping_due());
    return at;
  }

  /// Hands queued records to libmosquitto while fewer than kInFlight are unanswered.
  void feed() {
    while (in_flight() < kInFlight) {
      std::vector<std::string> next = take(1);
      if (next.empty()) return;
      const std::string kind = kind_of(next.front());
      // mqtt_retain = run: a page that subscribes mid-run still learns the plan.
      if (!publish(topic_ + kind, next.front(), retain_run_ && kind == "run")) {
        put_back(std::move(next));
        return;
      }
    }
  }

  /// Sleeps until the broker's socket or a new record needs it, or `until`
  /// (with no time-out when nothing is due), and serves the socket.
  int loop_once(std::optional<Clock::time_point> until) {
    int wait_ms = -1;
    if (until) {
      const auto left = std::chrono::ceil<milliseconds>(*until - Clock::now()).count();
      wait_ms = static_cast<int>(
          std::clamp<milliseconds::rep>(left, 0, milliseconds::rep{24} * 3600 * 1000));
    }
    const int sock = mosquitto_socket(mosq_);
    const short events = static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0));
    pollfd fds[2] = {{wake_fd(), POLLIN, 0}, {sock, events, 0}};
    const int ready = ::poll(fds, sock >= 0 ? 2 : 1, wait_ms);
    if (ready < 0 && errno != EINTR) return MOSQ_ERR_ERRNO;
    if ((fds[0].revents & POLLIN) != 0) clear_wake();
    if (sock < 0) return MOSQ_ERR_NO_CONN;
    int rc = MOSQ_ERR_SUCCESS;
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      rc = mosquitto_loop_read(mosq_, 1);
      last_in_ = Clock::now();
    }
    if (rc == MOSQ_ERR_SUCCESS && (fds[1].revents & POLLOUT) != 0 && mosquitto_socket(mosq_) >= 0) {
      rc = mosquitto_loop_write(mosq_, 1);
    }
    if (rc != MOSQ_ERR_SUCCESS) return rc;
    const bool ping = ready == 0 && Clock::now() >= ping_due();
    rc = mosquitto_loop_misc(mosq_);
    // It sent a ping and counts the answer's wait from now.
    if (ping) last_in_ = Clock::now();
    return rc;
  }

  void deliver() override {
    Clock::time_point drain_until{};
    bool said_offline = false;
    for (;;) {
      const Clock::time_point now = Clock::now();
      const bool stopping = this->stopping();
      const bool drained = queue_empty() && in_flight() == 0 && status_mid_ < 0;
      if (stopping && drain_until == Clock::time_point{}) drain_until = now + kDrainTimeout;
      if (stopping && (now >= drain_until || (drained && said_offline))) break;
      if (!connected_ && !connecting_ && now >= next_dial_) dial();
      if (connecting_ && now - connect_started_ > kConnectTimeout) {
        mosquitto_disconnect(mosq_);
        connecting_ = false;
        connection_lost("- MQTT connection lost", "no answer from the broker");
      }
      if (connected_) {
        send_answers();
        feed();
        if (stopping && drained && !said_offline) {
          said_offline = publish_status("offline");
        }
      }
      const int rc = loop_once(next_timer(
          drain_until == Clock::time_point{} ? std::nullopt : std::optional(drain_until)));
      if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_CONN_REFUSED ||
          rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_PROTOCOL) {
        if (connected_) on_disconnect(1);
        if (connecting_ && rc != MOSQ_ERR_NO_CONN) {
          connecting_ = false;
          connection_lost("- MQTT connection lost", "cannot reach the broker");
        }
      }
    }
    if (connected_) {
      mosquitto_disconnect(mosq_);
      mosquitto_loop(mosq_, 0, 1);
    }
  }

  const MqttUrl url_;
  const std::string station_;
  const bool retain_run_;  ///< mqtt_retain = run
  const std::chrono::seconds keepalive_;
  std::string topic_;                             ///< "PREFIX/STATION/"
  const std::shared_ptr<CommandQueue> commands_;  ///< with the control setting; else empty
  mosquitto* mosq_ = nullptr;

  // The network thread's own.
  bool connected_ = false;
  bool connecting_ = false;
  bool dialled_ = false;
  bool answered_ = false;                      ///< the broker answered on this connection
  std::unordered_set<int> records_in_flight_;  ///< message ids of records not yet answered
  int status_mid_ = -1;                        ///< the status message not yet answered
  Clock::time_point connect_started_{};
  Clock::time_point next_dial_{};
  Clock::time_point last_in_{};  ///< the last packet read from the broker
  milliseconds pause_ = kFirstPause;
};

}  // namespace

std::unique_ptr<RecordSink> open_mqtt_publisher(const MqttUrl& url, const std::string& station,
                                                bool retain_run, std::string& reason,
                                                int keepalive_seconds,
                                                std::shared_ptr<CommandQueue> commands) {
  auto publisher = std::make_unique<MqttPublisher>(url, station, retain_run, keepalive_seconds,
                                                   std::move(commands));
  if (!publisher->launch(reason)) return nullptr;
  return publisher;
}

bool open_mqtt_output(const std::string& url_text, OpenOutput& out, std::string& message) {
  // The value may hold a password: the message names the setting, not its value.
  const std::string source =
      setting_from_environment("mqtt") ? setting_variable("mqtt") : std::string("the mqtt setting");
  std::string problem;
  const std::optional<MqttUrl> url = parse_mqtt_url(url_text, problem);
  if (!url) {
    message = "korvel: " + source + ": " + problem;
    return false;
  }
  const std::string station = station_name();
  if (!mqtt_topic_level(station)) {
    message = "korvel: the station \"" + station + "\" cannot stand in a topic (no /, + or #)";
    return false;
  }
  const std::string retain = setting("mqtt_retain");
  if (!retain.empty() && retain != "run") {
    message = "korvel: " + setting_text("mqtt_retain", retain) + ": not run (off: only the status)";
    return false;
  }
  // With control on the same client takes the commands: one login, one connection.
  if (setting("control") == "on") out.commands = std::make_shared<CommandQueue>();
  std::string reason;
  out.sink = open_mqtt_publisher(*url, station, retain == "run", reason, kMqttKeepAliveSeconds,
                                 out.commands);
  if (!out.sink) {
    message = "korvel: " + url->shown() + ": " + reason;
    return false;
  }
  out.form = json_form(station);
  return true;
}

}  // namespace korvel

namespace korvel {

bool control_setting_usable(std::string& message) {
  const std::string control = setting("control");
  if (control.empty()) return true;
  if (control != "on") {
    message = "korvel: " + setting_text("control", control) + ": not on (off: no commands)";
    return false;
  }
  if (setting("mqtt").empty()) {
    message = "korvel: " + setting_text("control", control) +
              " takes its commands from the broker of the mqtt setting, which is not set";
    return false;
  }
  return true;
}

}  // namespace korvel
