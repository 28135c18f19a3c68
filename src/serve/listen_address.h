// The address korvel-report --serve listens on: the HOST it was given, looked
// up once, and the socket bound there. Whether it is loopback is decided from
// the address looked up, never from how HOST is spelled ("0x7f000001" and
// "localhost" are loopback, "127.example.org" need not be).
#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>

namespace korvel {

struct ListenAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
};

/// HOST and PORT looked up for listening (the first address found); nothing
/// with the reason when HOST is no address or name of this machine.
std::optional<ListenAddress> resolve_listen(const std::string& host, int port, std::string& reason);

/// True for 127.0.0.0/8, ::1 and an IPv4-mapped 127.0.0.0/8.
bool loopback_address(const sockaddr& address);

/// The address in its numeric form: "127.0.0.1", "::1".
std::string numeric_host(const sockaddr& address);

/// A non-blocking socket listening on `a`, or -1 with errno set. SO_REUSEADDR
/// only: SO_REUSEPORT would share a port that another server holds.
int listen_socket(const ListenAddress& a);

}  // namespace korvel
