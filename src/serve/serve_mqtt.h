// korvel-report --serve PORT mqtt://HOST/PREFIX: the records of every station
// that publishes under PREFIX, from the broker instead of files, and each
// station's retained status (online, or offline by its last will).
//
// libmosquitto runs its own network thread and dials the broker again when it
// goes away. Every message on PREFIX/STATION/KIND whose payload is a record
// of that kind goes to the model under its station; anything else published
// there is ignored and counted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/mqtt_url.h"
#include "serve/serve_model.h"

namespace korvel {

/// The largest payload taken as a record.
inline constexpr std::size_t kLongestMessage = std::size_t{64} * 1024;

class MqttFollower {
 public:
  virtual ~MqttFollower() = default;
  /// Publishes `payload` to `topic` at QoS 1, not retained (a page's command,
  /// with --control); false when the client cannot queue it.
  virtual bool publish(const std::string& topic, const std::string& payload) = 0;
};

/// Told each message on PREFIX/STATION/ack (with --control): korvel's answer to a command.
using AckHook = std::function<void(const std::string& station, std::string_view payload)>;

/// Subscribes to `url`'s prefix; nullptr with the reason when libmosquitto
/// cannot start. With `acks`, the acks go there rather than being ignored.
std::unique_ptr<MqttFollower> follow_broker(const MqttUrl& url, LiveModel& model,
                                            std::string& reason, AckHook acks = {});

/// The record of one message, or the reason it is ignored; an ack goes to
/// `acks` when there is one.
std::string take_message(const std::string& prefix, const std::string& topic,
                         std::string_view payload, LiveModel& model, const AckHook& acks = {});

}  // namespace korvel
