// Which Host headers korvel-report --serve answers. A page elsewhere can point
// a name of its own at this machine's address (DNS rebinding) and read the
// server as if it were that page's; the browser then sends that name as Host.
// So only names that mean this server are answered: `localhost`, the HOST it
// was started with, and those given with --host-name. An address (IPv4, or
// IPv6 in brackets) is always answered: a rebound name is a name, never an
// address, and a phone on the house network reaches the server by its address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel {

class HostCheck {
 public:
  /// `listen_host` as given on the command line, `names` those of --host-name.
  HostCheck(const std::string& listen_host, const std::vector<std::string>& names);
  /// True when a request with this Host header ("" when it had none) is answered.
  bool allows(std::string_view host_header) const;

 private:
  std::vector<std::string> names_;  ///< in lower case, without a final '.'
};

}  // namespace korvel
