/*
 * Publishes journal records to an MQTT broker without making the scan wait for the network.
 * append() queues a record under mutex_ and signals an eventfd; the network thread in run() moves
 * it through feed() and publish() into libmosquitto, and on_published() frees its place once the
 * broker answers. The same thread dials, gives up on silent brokers and dials again, leaving
 * notices for take_notice(). The destructor asks it to drain the queue and waits a bounded time.
 * start_publisher() checks the URL and station before any of this starts.
 */
#include "platform/linux/real_mqtt.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/linux/host/settings.h"
#include "platform/linux/real_journal.h"

namespace korvel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kKeepAliveSeconds = 30;
constexpr int kInFlight = 100;                  ///< records handed to libmosquitto unanswered
constexpr milliseconds kLoopWait{50};           ///< the network thread's longest sleep
constexpr milliseconds kFirstPause{500};        ///< before dialling again
constexpr milliseconds kLongestPause{8000};     ///< the pause doubles up to this
constexpr milliseconds kConnectTimeout{10000};  ///< no CONNACK by then: try again
constexpr milliseconds kDrainTimeout{5000};     ///< at the end, for what is queued
// 7 s in all: longer than the drain, so a thread that runs its full 5 s still has time to say
// goodbye and set done_.
constexpr milliseconds kJoinTimeout{kDrainTimeout + milliseconds{2000}};

/// The record's kind from its JSON text, which begins {"record":"hit",...
std::string kind_of(std::string_view json) {
  constexpr std::string_view head = "{\"record\":\"";
  // The match is exact: a space after the colon, or a missing closing quote below, gives the kind
  // "record".
  if (!json.starts_with(head)) return "record";
  json.remove_prefix(head.size());
  const std::size_t end = json.find('"');
  return end == std::string_view::npos ? "record" : std::string(json.substr(0, end));
}

// Held by a static in start(), so the library is set up once, at the first start, and cleaned up
// at process exit rather than with each publisher.
struct Library {
  Library() { mosquitto_lib_init(); }
  ~Library() { mosquitto_lib_cleanup(); }
};

class MqttPublisher : public JournalSink {
 public:
  MqttPublisher(const MqttUrl& url, std::string station) : url_(url), station_(std::move(station)) {
    topic_ = url_.prefix + "/" + station_ + "/";
  }

  // The thread starts last: the callbacks, will, login and TLS settings are in place before it can
  // dial, and after a failure the destructor can tell from thread_ that there is nothing to join.
  bool start(std::string& reason) {
    static Library library;
    // A broker drops an older client when a new one brings the same id; the process id keeps two
    // runs at one station apart.
    const std::string id = "korvel-" + station_ + "-" + std::to_string(::getpid());
    mosq_ = mosquitto_new(id.c_str(), true, this);
    if (mosq_ == nullptr) {
      reason = "libmosquitto could not start a client";
      return false;
    }
    mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
      static_cast<MqttPublisher*>(self)->on_connect(rc);
    });
    mosquitto_disconnect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
      static_cast<MqttPublisher*>(self)->on_disconnect(rc);
    });
    mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int) {
      static_cast<MqttPublisher*>(self)->on_published();
    });
    const std::string status = topic_ + "status";
    // The broker itself publishes this if the connection dies without a goodbye. 7 is the length
    // of "offline"; it goes at QoS 1 and is retained, so it replaces the "online" that
    // on_connect() leaves on the same topic.
    mosquitto_will_set(mosq_, status.c_str(), 7, "offline", 1, true);
    if (!url_.user.empty()) {
      mosquitto_username_pw_set(mosq_, url_.user.c_str(),
                                url_.password.empty() ? nullptr : url_.password.c_str());
    }
    if (url_.tls) {
      mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
      if (mosquitto_tls_set(mosq_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr) !=
          MOSQ_ERR_SUCCESS) {
        reason = "libmosquitto cannot do TLS";
        return false;
      }
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) {
      reason = std::strerror(errno);
      return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
  }

  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  ~MqttPublisher() override {
    if (!thread_.joinable()) {
      if (mosq_ != nullptr) mosquitto_destroy(mosq_);
      if (wake_fd_ >= 0) ::close(wake_fd_);
      return;
    }
    std::unique_lock lock(mutex_);
    stopping_ = true;
    const uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
    // The wait gives up mutex_ while it sleeps, which the network thread needs to finish. Other
    // notifications come through finished_ too, so done_ decides.
    const bool ended = finished_.wait_for(lock, kJoinTimeout, [this] { return done_; });
    // Taken under the lock: 2 queued, 1 unanswered and 3 dropped make 6.
    const long unsent = static_cast<long>(queue_.size()) + in_flight_ + dropped_;
    const std::string problem = problem_;
    lock.unlock();
    if (ended) {
      thread_.join();
      mosquitto_destroy(mosq_);
      ::close(wake_fd_);
    } else {
      // Stuck in a name lookup: the process ends anyway, the client is left to it.
      thread_.detach();
    }
    if (unsent > 0) {
      std::fprintf(stderr, "korvel: %s: %ld record%s not published%s%s\n", url_.shown().c_str(),
                   unsent, unsent == 1 ? "" : "s", problem.empty() ? "" : ": ", problem.c_str());
    }
  }

  bool empty() override { return false; }
  bool without_run_ids() override { return false; }
  int start_file(std::string_view) override { return 0; }
  // Returns 0 even when the queue is full: the new record is dropped and counted, the older ones
  // stay. One trailing newline goes, since each record is a message of its own.
  int append(std::string_view record) override {
    if (record.ends_with('\n')) record.remove_suffix(1);
    const std::lock_guard lock(mutex_);
    if (queue_.size() >= kMqttQueueRecords) {
      ++dropped_;
      return 0;
    }
    queue_.push_back({topic_ + kind_of(record), std::string(record)});
    const uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);  // the network thread sends it now
    return 0;
  }
  int sync() override { return 0; }
  std::string local_date_time() override { return host_local_date_time(); }
  std::string new_run_id() override { return host_run_id(); }
  bool json_lines() override { return true; }
  std::string station() override { return station_; }
  std::string take_notice() override {
    const std::lock_guard lock(mutex_);
    // Emptied as it is read, so a notice is handed out once.
    return std::exchange(notice_, "");
  }
  long dropped() override {
    const std::lock_guard lock(mutex_);
    return dropped_;
  }

 private:
  struct Message {
    std::string topic;
    std::string payload;
  };

  // --- on the network thread only (callbacks run inside mosquitto_loop)
  void on_connect(int rc) {
    connecting_ = false;
    if (rc != 0) {
      // 4 and 5: a bad user name or password, or not allowed.
      lost(rc == 4 || rc == 5 ? "- MQTT login refused" : "- MQTT connection lost",
           std::string("connection refused: ") + mosquitto_connack_string(rc));
      return;
    }
    connected_ = true;
    // The next loss starts again from the shortest pause, and clearing notice_given_ lets it be
    // shown.
    pause_ = kFirstPause;
    {
      const std::lock_guard lock(mutex_);
      notice_given_ = false;
      problem_.clear();
    }
    // A broker that started afresh has lost the retained status.
    publish(topic_ + "status", "online", true);
  }

  void on_disconnect(int rc) {
    // The old state makes a second report of the same loss harmless, as run() may call this too.
    // An rc of 0 is a disconnection asked for here, not a loss.
    const bool was = connected_;
    connected_ = false;
    connecting_ = false;
    if (was && rc != 0) lost("- MQTT connection lost", "the broker went away");
  }

  void on_published() {
    const std::lock_guard lock(mutex_);
    // Messages go at QoS 1, so this comes with the broker's acknowledgement and makes room for
    // feed().
    if (in_flight_ > 0) --in_flight_;
    finished_.notify_all();
  }

  /// The connection failed or went away: shown once until it is back; dialled again later.
  void lost(const char* notice, std::string problem) {
    {
      const std::lock_guard lock(mutex_);
      // Each failed redial comes through here, but only the first since the last connection sets a
      // notice; problem_ is replaced each time, so the end reports the latest cause.
      if (!notice_given_) {
        notice_ = notice;
        notice_given_ = true;
      }
      problem_ = std::move(problem);
    }
    // Uses the pause before it doubles: successive failures wait 500, 1000, 2000, 4000, then 8000
    // ms each.
    next_dial_ = Clock::now() + pause_;
    pause_ = std::min(pause_ * 2, kLongestPause);
  }

  // Call without mutex_ held, as it locks it itself. False means the message was not taken and is
  // still the caller's to keep.
  bool publish(const std::string& topic, const std::string& payload, bool retain) {
    const int rc = mosquitto_publish(mosq_, nullptr, topic.c_str(),
                                     static_cast<int>(payload.size()), payload.data(), 1, retain);
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) return false;
    const std::lock_guard lock(mutex_);
    ++in_flight_;  // libmosquitto keeps it and sends it again after a reconnection
    return true;
  }

  void dial() {
    // The first dial gives the host and port; later ones reuse what the client remembers. Neither
    // waits for the broker's answer, so connecting_ and connect_started_ let run() time it.
    const int rc =
        dialled_ ? mosquitto_reconnect_async(mosq_)
                 : mosquitto_connect_async(mosq_, url_.host.c_str(), url_.port, kKeepAliveSeconds);
    dialled_ = true;
    if (rc != MOSQ_ERR_SUCCESS) {
      lost("- MQTT connection lost",
           rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
      return;
    }
    connecting_ = true;
    connect_started_ = Clock::now();
  }

  /// Hands queued records to libmosquitto while fewer than kInFlight are unanswered.
  void feed() {
    for (;;) {
      Message m;
      {
        // The lock ends before publish(), which takes it again. With 98 unanswered and 5 queued,
        // two go out and the loop stops at 100.
        const std::lock_guard lock(mutex_);
        if (queue_.empty() || in_flight_ >= kInFlight) return;
        m = std::move(queue_.front());
        queue_.pop_front();
      }
      if (!publish(m.topic, m.payload, false)) {
        const std::lock_guard lock(mutex_);
        // Back to the front, so the records keep their order.
        queue_.push_front(std::move(m));
        return;
      }
    }
  }

  /// Waits up to kLoopWait for the broker's socket or a new record, and serves the socket.
  int loop_once() {
    const int sock = mosquitto_socket(mosq_);
    // POLLOUT is asked for only when there is something to write; a socket is nearly always
    // writable, and poll would otherwise return at once on each pass.
    const short events = static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0));
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {sock, events, 0}};
    if (::poll(fds, sock >= 0 ? 2 : 1, static_cast<int>(kLoopWait.count())) < 0 && errno != EINTR) {
      return MOSQ_ERR_ERRNO;
    }
    // Reading sets the eventfd back to zero; left unread, it would end each later poll at once.
    // Several records queued meanwhile make one wake.
    if ((fds[0].revents & POLLIN) != 0) {
      uint64_t count = 0;
      (void)!::read(wake_fd_, &count, sizeof count);
    }
    // Without a socket the poll above still waited on wake_fd_, so run() does not spin between
    // dials.
    if (sock < 0) return MOSQ_ERR_NO_CONN;
    int rc = MOSQ_ERR_SUCCESS;
    // Hang-ups and errors go to the read as well, where the library finds the connection closed.
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) rc = mosquitto_loop_read(mosq_, 1);
    // The read may have closed the socket, so it is looked up again.
    if (rc == MOSQ_ERR_SUCCESS && (fds[1].revents & POLLOUT) != 0 && mosquitto_socket(mosq_) >= 0) {
      rc = mosquitto_loop_write(mosq_, 1);
    }
    // Sends the keep-alive pings, so it must run on quiet passes too.
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq_);
    return rc;
  }

  void run() {
    Clock::time_point drain_until{};
    bool said_offline = false;
    for (;;) {
      const Clock::time_point now = Clock::now();
      bool stopping = false;
      bool drained = false;
      {
        const std::lock_guard lock(mutex_);
        stopping = stopping_;
        drained = queue_.empty() && in_flight_ == 0;
      }
      // The zero time point means not yet set: the deadline is fixed on the first pass that sees
      // stopping_ and does not move.
      if (stopping && drain_until == Clock::time_point{}) drain_until = now + kDrainTimeout;
      // Publishing "offline" raises in_flight_ to 1, so drained turns true again only once the
      // broker has acknowledged it. Without a connection said_offline stays false and the deadline
      // ends the loop.
      if (stopping && (now >= drain_until || (drained && said_offline))) break;
      // next_dial_ starts at the clock's epoch, so the first pass dials at once.
      if (!connected_ && !connecting_ && now >= next_dial_) dial();
      if (connecting_ && now - connect_started_ > kConnectTimeout) {
        mosquitto_disconnect(mosq_);
        connecting_ = false;
        lost("- MQTT connection lost", "no answer from the broker");
      }
      if (connected_) {
        feed();
        if (stopping && drained && !said_offline) {
          said_offline = publish(topic_ + "status", "offline", true);
        }
      }
      const int rc = loop_once();
      if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_CONN_REFUSED ||
          rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_PROTOCOL) {
        // Does nothing more if the library's callback has already reported the loss, since that
        // cleared connected_.
        if (connected_) on_disconnect(1);
        // No socket yet is not a failure while connecting; kConnectTimeout covers that case.
        if (connecting_ && rc != MOSQ_ERR_NO_CONN) {
          connecting_ = false;
          lost("- MQTT connection lost", "cannot reach the broker");
        }
      }
    }
    // A proper goodbye makes the broker discard the will; the single loop call gives it a chance
    // to go out.
    if (connected_) {
      mosquitto_disconnect(mosq_);
      mosquitto_loop(mosq_, 0, 1);
    }
    const std::lock_guard lock(mutex_);
    done_ = true;
    finished_.notify_all();
  }

  // Constant, like station_, and topic_ is set only in the constructor, so both threads read them
  // without the lock.
  const MqttUrl url_;
  const std::string station_;
  std::string topic_;  ///< "PREFIX/STATION/"
  mosquitto* mosq_ = nullptr;
  std::thread thread_;

  // Shared with the scan's thread, under mutex_.
  std::mutex mutex_;
  int wake_fd_ = -1;  ///< an eventfd: a record queued, or the end
  std::condition_variable finished_;
  std::deque<Message> queue_;
  long dropped_ = 0;
  // Raised by publish() and lowered by on_published(); status messages count as well as records.
  long in_flight_ = 0;
  bool stopping_ = false;
  bool done_ = false;
  std::string notice_;         ///< for row 24, not yet taken
  bool notice_given_ = false;  ///< a notice was given for this loss
  std::string problem_;        ///< why the last connection failed, for the end

  // The network thread's own.
  bool connected_ = false;
  // Not true together with connected_: dial() runs only when both are false, and on_connect()
  // clears this first.
  bool connecting_ = false;
  bool dialled_ = false;
  Clock::time_point connect_started_{};
  Clock::time_point next_dial_{};
  milliseconds pause_ = kFirstPause;
};

}  // namespace

std::unique_ptr<JournalSink> open_mqtt_publisher(const MqttUrl& url, const std::string& station,
                                                 std::string& reason) {
  auto publisher = std::make_unique<MqttPublisher>(url, station);
  // Destroying the half-started publisher frees its client and eventfd. Success means that the
  // thread runs, not that the broker was reached.
  if (!publisher->start(reason)) return nullptr;
  return publisher;
}

// On false the reason is already on standard error. A bad URL or station leaves publisher
// untouched; a failed start leaves it null.
bool start_publisher(const std::string& url_text, std::unique_ptr<JournalSink>& publisher) {
  // The value may hold a password: the message names the setting, not its value.
  const std::string source =
      setting_from_environment("mqtt") ? setting_variable("mqtt") : std::string("the mqtt setting");
  std::string problem;
  const std::optional<MqttUrl> url = parse_mqtt_url(url_text, problem);
  if (!url) {
    std::fprintf(stderr, "korvel: %s: %s\n", source.c_str(), problem.c_str());
    return false;
  }
  const std::string station = station_name();
  // The station is one level of each topic: a / would split it, and + and # are wildcards that a
  // published topic may not contain.
  if (!mqtt_topic_level(station)) {
    std::fprintf(stderr, "korvel: the station \"%s\" cannot stand in a topic (no /, + or #)\n",
                 station.c_str());
    return false;
  }
  std::string reason;
  publisher = open_mqtt_publisher(*url, station, reason);
  if (!publisher) {
    std::fprintf(stderr, "korvel: %s: %s\n", url->shown().c_str(), reason.c_str());
    return false;
  }
  return true;
}

}  // namespace korvel
