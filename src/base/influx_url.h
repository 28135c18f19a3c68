// An InfluxDB 1.x database as the influx setting names it:
// http://[USER[:PASSWORD]@]HOST[:PORT]/DATABASE.
//
// The password is kept for the Basic login only: shown() leaves it out, so
// that no message, screen or record can carry it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

struct InfluxUrl {
  std::string user;  ///< "" for none
  std::string password;
  std::string host;  ///< a name, an IPv4 address or an IPv6 address without its brackets
  int port = 8086;
  std::string database;  ///< letters, digits, "_", "-" and "."

  /// "http://ham@db:8086/korvel": the address without the password.
  std::string shown() const;
  /// "/write?db=korvel&precision=ns": where the points are posted.
  std::string write_path() const;
};

/// The address in `text`, or nothing with what is wrong in `problem` (never the password).
std::optional<InfluxUrl> parse_influx_url(std::string_view text, std::string& problem);

}  // namespace korvel
