// An Icecast server's mount as the stream setting names it:
// icecast://USER:PASSWORD@HOST[:PORT]/MOUNT (the user is "source" on most
// servers).
//
// The password is kept for the login only: shown() leaves it out, so that no
// message, screen or record can carry it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

struct IcecastUrl {
  std::string user;
  std::string password;
  std::string host;  ///< a name, an IPv4 address or an IPv6 address without its brackets
  int port = 8000;
  std::string mount;  ///< "/scanner": "/" and then letters, digits, "_", "-", "." and "/"

  /// "icecast://source@radio:8000/scanner": the address without the password.
  std::string shown() const;
  /// "http://radio:8000/scanner": where a listener plays the stream (no login).
  std::string listen_url() const;
};

/// The address in `text`, or nothing with what is wrong in `problem` (never the password).
std::optional<IcecastUrl> parse_icecast_url(std::string_view text, std::string& problem);

}  // namespace korvel
