// What the forms of an address (mqtt://, http://) share: the login
// before the "@" and HOST, [IPv6] or either with :PORT after it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

struct UrlAuthority {
  std::string host;
  std::string_view port;  ///< its text, unchecked: each form says what is wrong with it
  bool port_given = false;
};

/// HOST[:PORT] or [IPV6][:PORT]; nothing with the problem in `problem` when
/// the brackets do not close, text follows them, or there is no host.
std::optional<UrlAuthority> split_url_authority(std::string_view authority, std::string& problem);

/// The port of `a` into `port` when it gives one (else `port` stays as it is);
/// false with the problem when it is not 1..65535. The problem never holds the
/// port's text: a login without its "@" would put the password there.
bool take_url_port(const UrlAuthority& a, int& port, std::string& problem);

/// USER[:PASSWORD] into `user` and `password`; false with the problem when a
/// password comes without a user name.
bool split_url_login(std::string_view login, std::string& user, std::string& password,
                     std::string& problem);

}  // namespace korvel
