#include "serve/serve_mqtt.h"

#include <mosquitto.h>
#include <unistd.h>

#include "journal/journal_json.h"
#include "net/mqtt_client.h"

namespace korvel {
namespace {

class BrokerFollower : public MqttFollower {
 public:
  BrokerFollower(const MqttUrl& url, LiveModel& model, AckHook acks)
      : url_(url), model_(model), acks_(std::move(acks)) {}
  BrokerFollower(const BrokerFollower&) = delete;
  BrokerFollower& operator=(const BrokerFollower&) = delete;

  bool start(std::string& reason) {
    const std::string id = "korvel-report-" + std::to_string(::getpid());
    mosq_ = new_mqtt_client(url_, id, this, nullptr, reason);
    if (mosq_ == nullptr) return false;
    mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
      auto* f = static_cast<BrokerFollower*>(self);
      if (rc != 0) {
        f->model_.warn(f->url_.shown() + ": connection refused: " + mosquitto_connack_string(rc));
        return;
      }
      const std::string topic = f->url_.prefix + "/+/+";
      mosquitto_subscribe(m, nullptr, topic.c_str(), 1);
    });
    mosquitto_disconnect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
      auto* f = static_cast<BrokerFollower*>(self);
      if (rc != 0) f->model_.warn(f->url_.shown() + ": connection lost, dialling again");
    });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* f = static_cast<BrokerFollower*>(self);
      const std::string_view payload(
          static_cast<const char*>(m->payload),
          m->payloadlen > 0 ? static_cast<std::size_t>(m->payloadlen) : 0);
      take_message(f->url_.prefix, m->topic, payload, f->model_, f->acks_);
    });
    mosquitto_reconnect_delay_set(mosq_, 1, 8, true);
    // connect_async: a broker that is down at the start is dialled again by the loop.
    if (mosquitto_connect_async(mosq_, url_.host.c_str(), url_.port, kMqttKeepAliveSeconds) !=
        MOSQ_ERR_SUCCESS) {
      model_.warn(url_.shown() + ": cannot reach the broker yet, dialling again");
    }
    if (mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) {
      reason = "libmosquitto could not start its thread";
      return false;
    }
    return true;
  }

  bool publish(const std::string& topic, const std::string& payload) override {
    return mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, false) == MOSQ_ERR_SUCCESS;
  }

  ~BrokerFollower() override {
    if (mosq_ == nullptr) return;
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
  }

 private:
  MqttUrl url_;
  LiveModel& model_;
  AckHook acks_;
  mosquitto* mosq_ = nullptr;
};

}  // namespace

std::string take_message(const std::string& prefix, const std::string& topic,
                         std::string_view payload, LiveModel& model, const AckHook& acks) {
  // PREFIX/STATION/KIND
  std::string reason;
  std::string station;
  std::string kind;
  if (!topic.starts_with(prefix + "/")) {
    reason = "not under the prefix";
  } else {
    const std::string rest = topic.substr(prefix.size() + 1);
    const std::size_t slash = rest.find('/');
    station = rest.substr(0, slash);
    kind = slash == std::string::npos ? "" : rest.substr(slash + 1);
    if (station.empty() || kind.empty() || kind.find('/') != std::string::npos)
      reason = "no PREFIX/STATION/KIND";
  }
  if (reason.empty() && kind == "status") {
    // Whether the station's korvel is on the broker now: the page's "live".
    if (payload != "online" && payload != "offline") {
      model.ignore_message();
      return "a status that is neither online nor offline";
    }
    model.status(station, std::string(payload));
    return "";
  }
  if (reason.empty() && kind == "ack" && acks) {
    acks(station, payload);
    return "";
  }
  if (reason.empty() && payload.size() > kLongestMessage) reason = "too long";
  std::string named;
  std::optional<JournalRecord> r;
  if (reason.empty()) r = parse_journal_json(payload, &named);
  if (reason.empty() && !r) reason = "no record";
  if (reason.empty() && field(*r, JournalColumn::record) != kind)
    reason = "a record of another kind";
  if (reason.empty() && !named.empty() && named != station) reason = "another station's record";
  if (reason.empty()) reason = model.take(station, *r);
  if (!reason.empty()) model.ignore_message();
  return reason;
}

std::unique_ptr<MqttFollower> follow_broker(const MqttUrl& url, LiveModel& model,
                                            std::string& reason, AckHook acks) {
  auto f = std::make_unique<BrokerFollower>(url, model, std::move(acks));
  if (!f->start(reason)) return nullptr;
  return f;
}

}  // namespace korvel
