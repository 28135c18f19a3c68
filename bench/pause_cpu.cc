// How much of a core a long pause costs on the real machine: it must block,
// not poll the clock. Runs headless; prints wall and CPU time of pause(10000),
// first on a quiet machine, then with stray bytes arriving on the serial line
// every 10 ms that nobody reads.
#include <pty.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "control/pause.h"
#include "platform/errors.h"
#include "platform/linux/real_machine.h"
#include "platform/pc.h"

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) / 1e6 +
         static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) / 1e6;
}

void measure(korvel::Machine& m, const char* what) {
  const double wall0 = m.monotonic();
  const double cpu0 = cpu_seconds();
  korvel::pause(10000);
  const double wall = m.monotonic() - wall0;
  const double cpu = cpu_seconds() - cpu0;
  std::printf("pause 10000 ms%s: wall %.2f s, cpu %.4f s (%.3f%% of a core)\n", what, wall, cpu,
              100.0 * cpu / wall);
  std::fflush(stdout);
}

}  // namespace

int main() {
  setenv("KORVEL_HEADLESS", "1", 1);
  int master = -1, slave = -1;
  char name[256] = {};
  const bool have_pty = openpty(&master, &slave, name, nullptr, nullptr) == 0;
  if (have_pty) setenv("KORVEL_COM1", name, 1);

  auto m = korvel::make_real_machine();
  korvel::power_on(*m);
  try {
    measure(*m, "");
    if (!have_pty || m->serial_open(1) != 0) {
      std::printf("no pseudo-terminal: the serial case is not measured\n");
      return 0;
    }
    // The thread's own CPU is counted too; it is a sleep and a one-byte write per 10 ms.
    std::atomic<bool> done{false};
    std::thread radio([&] {
      while (!done) {
        [[maybe_unused]] ssize_t n = write(master, "\xFE", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    measure(*m, " with an unread byte arriving every 10 ms");
    done = true;
    radio.join();
    std::printf("bytes left unread on the line: %ld\n", m->serial_waiting());
  } catch (const korvel::ProgramEnd&) {
    std::printf("interrupted\n");
  }
  m->serial_close();
  close(slave);
  close(master);
  return 0;
}
