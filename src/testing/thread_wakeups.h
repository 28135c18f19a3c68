// How often this process's threads woke, from /proc/self/task: a thread that
// sleeps until it has work wakes a few times, one on a timer many times.
#pragma once

#include <dirent.h>

#include <fstream>
#include <set>
#include <string>

namespace korvel::testing {

/// The ids of this process's threads now.
inline std::set<std::string> own_threads() {
  std::set<std::string> ids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] != '.') ids.insert(e->d_name);
    }
    closedir(dir);
  }
  return ids;
}

/// Counts the wake-ups (voluntary context switches: each return from a wait)
/// of the threads started after it was made.
class NewThreadWakeups {
 public:
  NewThreadWakeups() : before_(own_threads()) {}

  /// The wake-ups so far of the threads not there at the start; -1 when there is none.
  long count() const {
    long n = -1;
    for (const std::string& id : own_threads()) {
      if (before_.contains(id)) continue;
      std::ifstream status("/proc/self/task/" + id + "/status");
      std::string key;
      long value = 0;
      while (status >> key) {
        if (key == "voluntary_ctxt_switches:" && status >> value) n = (n < 0 ? 0 : n) + value;
      }
    }
    return n;
  }

 private:
  std::set<std::string> before_;
};

}  // namespace korvel::testing
