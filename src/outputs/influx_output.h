// The InfluxDB 1.x database the run's records are written to as points (the
// influx setting), from a network thread of its own (net/queued_sink.h).
//
// The thread sleeps until a record comes, gathers what comes within a second
// (at most 500 points), and posts them as line protocol to /write with
// cpp-httplib (Basic login when the address has a user). A server that is down,
// slow or failing keeps the batch: shown once on row 24, tried again after
// 0.5 s doubling to every 8 s. A 4xx answer other than 429 refuses the data:
// the batch is counted as not written and the server's reason kept for the
// end. The password goes to the login only, never into a message.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/influx_url.h"
#include "outputs/output.h"

namespace korvel {

/// The most records waiting for the server; more are counted as dropped.
inline constexpr std::size_t kInfluxQueueRecords = 20000;
/// The most points in one write.
inline constexpr std::size_t kInfluxBatchPoints = 500;

/// Starts writing to `url`; connecting goes on in the background. nullptr
/// with the reason in `reason` when the thread cannot start.
std::unique_ptr<RecordSink> open_influx_writer(const InfluxUrl& url, std::string& reason);

/// The output of the influx setting's `url` tagged with the station_name();
/// false with the message (never the password) when the setting or the
/// station's name is not usable.
bool open_influx_output(const std::string& url, OpenOutput& out, std::string& message);

}  // namespace korvel
