// The broker the run's records are published to (the mqtt setting), with
// libmosquitto on a network thread of its own (net/queued_sink.h).
//
// The network thread connects, publishes each record as JSON with QoS 1 to
// PREFIX/STATION/KIND (run, hit, save, line, end ...), the run record
// retained with mqtt_retain = run, keeps the retained PREFIX/STATION/status
// at "online" (the last will says "offline", so kill -9 or a lost network
// says it too), and when the broker goes away dials it again with a growing
// pause and sends what was queued meanwhile. The broker is back when it
// answers a message, not when it takes the client: one that drops every
// client at once is one loss, dialled ever less often. Only records count
// among those not published, never the status. Between records it sleeps:
// only a record, the broker's socket, the next dial or the keep-alive's ping
// (once a minute) wakes it. The password goes to the login only, never into
// a message.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/mqtt_url.h"
#include "control/remote_commands.h"
#include "net/mqtt_client.h"
#include "outputs/output.h"

namespace korvel {

/// The most records waiting for the broker; more are counted as dropped.
inline constexpr std::size_t kMqttQueueRecords = 20000;

/// Starts publishing to `url` as `station`, each run record retained with
/// `retain_run`, pinging the broker after `keepalive_seconds` without a word;
/// connecting goes on in the background. nullptr with the reason in `reason`
/// when libmosquitto cannot start (no memory, TLS not built in).
/// With `commands` it also subscribes to PREFIX/STATION/command/+ (QoS 1),
/// queues what comes there and publishes the answers on PREFIX/STATION/ack.
std::unique_ptr<RecordSink> open_mqtt_publisher(const MqttUrl& url, const std::string& station,
                                                bool retain_run, std::string& reason,
                                                int keepalive_seconds = kMqttKeepAliveSeconds,
                                                std::shared_ptr<CommandQueue> commands = nullptr);

/// The output of the mqtt setting's `url` as the station_name(); false with
/// the message (never the password) when the setting or the station's name is
/// not usable.
bool open_mqtt_output(const std::string& url, OpenOutput& out, std::string& message);

/// The control setting: unset, or `on` with the mqtt setting set; false with
/// the message for standard error otherwise.
bool control_setting_usable(std::string& message);

}  // namespace korvel
