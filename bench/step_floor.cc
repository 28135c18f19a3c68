// The least CPU a quiet scan step can cost on this machine: the step reduced
// to its system calls, with nothing else. On the simulator's line (KORVEL_COM1,
// as ft736r-sim -- step_floor sets it) it writes set frequency, sleeps 5 ms,
// writes the squelch query, waits for the reply's first byte, sleeps through
// the wire time of the rest and reads it (as korvel's tty line does: 4 wake-ups
// a step), writes a step's 17 bytes to the terminal and sleeps the 100 ms
// dwell, 200 times; then
// writes to FILE (or standard error) its CPU time a step and its share of a
// core. bench/figures.sh prints it beside korvel's own share.
// With --lines N it also reads N cache lines a step, a quarter after each
// wake-up, in runs of four lines a page apart (as a step's code and data lie
// in small functions and objects), the same lines every step: the price of a
// step's memory footprint after each sleep (bench/step_footprint.sh counts
// korvel's).
//
//   ft736r-sim -- build/step_floor [--lines N] [FILE]
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr int kWarmup = 10;
constexpr int kSteps = 200;
constexpr int kReplyBytes = 5;
constexpr long kWireByteNs = 11L * 1'000'000'000 / 4800;  // 4800 baud 8N2

constexpr int kLinesARun = 4;
constexpr std::size_t kLine = 64;
constexpr std::size_t kPage = 4096;

/// The --lines memory: one run of lines in each page.
struct Footprint {
  std::vector<unsigned char> memory;
  int lines = 0;
  int quarter = 0;
  unsigned sum = 0;

  explicit Footprint(int n)
      : memory((static_cast<std::size_t>(n) / kLinesARun + 1) * kPage, 1), lines(n) {}

  /// Reads the next quarter of the lines.
  void touch() {
    const int first = lines * quarter / 4;
    const int end = lines * (quarter + 1) / 4;
    quarter = (quarter + 1) % 4;
    for (int i = first; i < end; ++i) {
      const std::size_t at = static_cast<std::size_t>(i / kLinesARun) * kPage +
                             static_cast<std::size_t>(i % kLinesARun) * kLine;
      sum += *static_cast<volatile unsigned char*>(&memory[at]);
    }
  }
};

Footprint* footprint = nullptr;

void woke() {
  if (footprint != nullptr) footprint->touch();
}

double cpu_us() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
         static_cast<double>(u.ru_utime.tv_usec) + static_cast<double>(u.ru_stime.tv_usec);
}

double wall_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

void sleep_ns(long ns) {
  const timespec ts{0, ns};
  ppoll(nullptr, 0, &ts, nullptr);
  woke();
}

void sleep_ms(long ms) {
  sleep_ns(ms * 1'000'000);
}

void send(int fd, std::string_view bytes) {
  if (write(fd, bytes.data(), bytes.size()) < 0) std::perror("write");
}

/// Reads until n bytes came, the line stays silent for 0.5 s or it hangs up;
/// after a first piece, sleeps the wire time of the rest before reading again.
void read_reply(int fd, int n) {
  char buf[64];
  while (n > 0) {
    pollfd p{fd, POLLIN, 0};
    const timespec limit{0, 500'000'000};
    if (ppoll(&p, 1, &limit, nullptr) <= 0) return;
    woke();
    const ssize_t got = read(fd, buf, sizeof buf);
    if (got <= 0) return;  // hung up: poll would report it at once, again and again
    n -= static_cast<int>(got);
    if (n > 0) sleep_ns(n * kWireByteNs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* line = std::getenv("KORVEL_COM1");
  int lines = 0;
  if (argc > 2 && std::strcmp(argv[1], "--lines") == 0) {
    lines = std::atoi(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (line == nullptr || lines < 0) {
    std::fprintf(stderr, "usage: ft736r-sim -- step_floor [--lines N] [FILE]\n");
    return 2;
  }
  Footprint memory(lines);
  if (lines > 0) footprint = &memory;
  const int fd = open(line, O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios t{};
  if (fd < 0 || tcgetattr(fd, &t) != 0) {
    std::perror(line);
    return 1;
  }
  cfmakeraw(&t);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);

  using namespace std::literals;
  send(fd, "\0\0\0\0\0"sv);  // CAT on
  double cpu0 = 0, wall0 = 0;
  for (int step = 0; step < kWarmup + kSteps; ++step) {
    if (step == kWarmup) {
      cpu0 = cpu_us();
      wall0 = wall_us();
    }
    send(fd, "\x14\x50\x00\x00\x01"sv);  // 145.000 MHz
    sleep_ms(5);
    send(fd, "    \xE7"sv);
    read_reply(fd, kReplyBytes);
    send(STDOUT_FILENO, "\x1b[24;6H25\x1b[25;19H"sv);
    sleep_ms(100);
  }
  const double cpu = cpu_us() - cpu0;
  const double wall = wall_us() - wall0;
  send(fd, "    \x80"sv);  // CAT off
  sleep_ms(50);

  std::FILE* out = argc > 1 ? std::fopen(argv[1], "w") : stderr;
  if (out == nullptr) out = stderr;
  std::fprintf(out, "%.1f us a step, %.3f %% of a core\n", cpu / kSteps, 100.0 * cpu / wall);
  if (out != stderr) std::fclose(out);
  return 0;
}
