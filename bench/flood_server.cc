// A far end that floods korvel's line: a serial server sending bytes without
// end (tcp), a rigctld or a gqrx talking without pause (unsolicited lines). It
// listens on a loopback port, prints the port on the first line of standard
// output, and serves one connection at a time until it closes: it answers
// every command as a quiet radio would (squelch closed), and QUIET_SECONDS
// after the connection it starts flooding at the given rate besides. When the
// connection ends it says on standard error how much flood the line took in.
//
//   flood_server tcp|rigctld|gqrx [MB_PER_SECOND [QUIET_SECONDS]]   (10 MB/s, 1 s)
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double seconds_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string flood_text(const std::string& kind) {
  std::string chunk;
  if (kind == "tcp") return std::string(16384, '\0');  // a closed squelch, again and again
  while (chunk.size() < 16384) chunk += kind == "rigctld" ? "flood: 1\n" : "-20.0\n";
  return chunk;
}

// The answers to the commands in `got` (whole ones are taken off it).
std::string answers_to(const std::string& kind, std::string& got) {
  std::string out;
  if (kind == "tcp") {  // FT-736R frames: the two queries have a five-byte reply
    std::size_t at = 0;
    for (; got.size() - at >= 5; at += 5) {
      const auto op = static_cast<unsigned char>(got[at + 4]);
      if (op == 0xE7 || op == 0xF7) out += std::string(5, '\0');
    }
    got.erase(0, at);
    return out;
  }
  for (std::size_t nl = got.find('\n'); nl != std::string::npos; nl = got.find('\n')) {
    const std::string line = got.substr(0, nl);
    got.erase(0, nl + 1);
    if (kind == "gqrx") {
      out += line == "l STRENGTH" ? "-60.0\n" : line == "l SQL" ? "-50.0\n" : "RPRT 0\n";
    } else if (line.rfind("+\\dump_state", 0) == 0) {
      out += "dump_state:\n1\n1010\n0\nRPRT 0\n";
    } else if (line.rfind("+F ", 0) == 0) {
      out += "set_freq: " + line.substr(3) + "\nRPRT 0\n";
    } else if (line.rfind("+M ", 0) == 0) {
      out += "set_mode: " + line.substr(3) + "\nRPRT 0\n";
    } else if (line.rfind("+\\get_dcd", 0) == 0) {
      out += "get_dcd:\nDCD: 0\nRPRT 0\n";
    } else if (line.rfind("+l ", 0) == 0) {
      out += "get_level: " + line.substr(3) + "\n0\nRPRT 0\n";
    } else {
      out += "RPRT -11\n";
    }
  }
  return out;
}

// Reads what korvel sent; false once it has closed the connection.
bool read_commands(int fd, std::string& got) {
  char buf[4096];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      got.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
}

bool send_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Floods one connection until it closes; the bytes of flood sent and the seconds it lasted.
double serve(int fd, const std::string& kind, double bytes_per_second, double quiet_seconds,
             double& flood_seconds) {
  std::string got;
  const std::string chunk = flood_text(kind);
  const double start = seconds_now() + quiet_seconds;
  double sent = 0;
  for (;;) {
    flood_seconds = std::max(0.0, seconds_now() - start);
    if (!read_commands(fd, got) || !send_all(fd, answers_to(kind, got))) return sent;
    const double due = start + sent / bytes_per_second;
    const double wait = due - seconds_now();
    if (wait > 0) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(wait * 1000) + 1);
      continue;
    }
    if (!send_all(fd, chunk)) return sent;
    sent += static_cast<double>(chunk.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (kind != "tcp" && kind != "rigctld" && kind != "gqrx") {
    std::fprintf(stderr, "usage: flood_server tcp|rigctld|gqrx [MB_PER_SECOND [QUIET_SECONDS]]\n");
    return 2;
  }
  const double rate = (argc > 2 ? std::atof(argv[2]) : 10.0) * 1e6;
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    std::perror("flood_server");
    return 1;
  }
  std::printf("%d\n", ntohs(a.sin_port));
  std::fflush(stdout);
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    double seconds = 0;
    const double sent =
        serve(fd, kind, rate > 0 ? rate : 1e7, argc > 3 ? std::atof(argv[3]) : 1.0, seconds);
    close(fd);
    // What the line took in: a reader that does not keep up holds the flood back.
    std::fprintf(stderr, "flood_server: %.1f MB of flood in %.1f s: %.2f MB/s\n", sent / 1e6,
                 seconds, seconds > 0 ? sent / 1e6 / seconds : 0.0);
  }
}
