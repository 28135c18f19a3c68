// A TCP server on 127.0.0.1 for the line tests: the test plays the far end
// (a serial server, a radio server) on one accepted connection.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "testing/real_test_support.h"

namespace korvel::testing {

class LoopbackServer {
 public:
  LoopbackServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      close_listener();
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  ~LoopbackServer() {
    hang_up();
    close_listener();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  /// "127.0.0.1:PORT".
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  /// Waits up to two seconds for the line to connect.
  bool accept_line() {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return false;
    peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }
  /// Everything the line sent, until `until` has come or `seconds` have passed.
  std::string receive(const std::string& until, double seconds = 2.0) {
    const double end = seconds_now() + seconds;
    while (seconds_now() < end) {
      if (!until.empty() && got_.find(until) != std::string::npos) break;
      if (peer_ < 0) break;
      pollfd p{peer_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(peer_, buf, sizeof buf);
      if (n <= 0) {
        hang_up();  // the line has closed its end
        break;
      }
      got_.append(buf, static_cast<std::size_t>(n));
    }
    std::string out;
    out.swap(got_);
    return out;
  }
  /// False when the line has gone.
  bool send(const std::string& bytes) {
    return ::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  /// Sends `chunk` again and again until `stop` is set or the line has gone: a flooding peer.
  void flood(const std::atomic<bool>& stop, const std::string& chunk) {
    while (!stop && send(chunk)) {
    }
  }
  /// True while a line is connected.
  bool connected() const { return peer_ >= 0; }
  /// Closes the accepted connection: the server goes away.
  void hang_up() {
    if (peer_ >= 0) ::close(peer_);
    peer_ = -1;
  }
  /// Stops listening, so that a connect is refused.
  void close_listener() {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
  }

 private:
  int listener_ = -1;
  int peer_ = -1;
  int port_ = 0;
  std::string got_;
};

}  // namespace korvel::testing
