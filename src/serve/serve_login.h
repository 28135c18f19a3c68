// The broker login of korvel-report --serve mqtt://...: every user of the
// machine can read a process's command line (ps, /proc/PID/cmdline), so the
// address given there carries no password. The password comes from the mqtt
// setting, as korvel takes its own (KORVEL_MQTT, else mqtt in korvel.conf),
// when that setting names the same broker.
#pragma once

#include <string>
#include <string_view>

#include "base/mqtt_url.h"

namespace korvel {

/// Completes `url`'s login from the mqtt setting's value `setting` when it
/// names the same broker (scheme, host and port, and the user if `url` names
/// one); "" or, for a password in `url`, the usage error to print.
std::string take_login(MqttUrl& url, std::string_view setting);

}  // namespace korvel
