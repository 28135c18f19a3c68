// The simulated FT-736R on a pseudo-terminal, for programs that open a tty.
//
// The simulator holds the master side and one descriptor of the slave side, so
// a client may close and reopen the slave without the master reading EIO. Bytes
// from the radio are written one at a time at the model's times, so the client
// sees them paced as on a 4800 baud 8N2 line; nothing waits by spinning.
#pragma once

#include <functional>
#include <string>

#include "sim/transceiver.h"

namespace korvel::sim {

class PtyLine {
 public:
  /// Opens a pseudo-terminal, its slave raw (no echo) at 4800 baud 8N2.
  /// Throws std::system_error.
  PtyLine();
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  /// The slave's path ("/dev/pts/N"), for the client to open.
  const std::string& path() const { return path_; }
  int master_fd() const { return master_; }
  bool is_open() const { return master_ >= 0; }
  /// Closes the simulator's ends: the client sees the line hang up. Bytes the
  /// client has not read yet are given up to `drain_seconds` to be read first,
  /// since a hang-up throws away what is waiting on the slave.
  void hang_up(double drain_seconds = 0);

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

enum class ServeEnd { kStopped, kHungUp };

/// Serves `radio` on the line. Returns kStopped when `wake_fd` (the read end of
/// a pipe, -1 for none) has turned readable and `stop()` then says so, or
/// kHungUp once the radio's hang-up fault has closed the line and its last bytes
/// have gone out. Model time is seconds since the call.
ServeEnd serve(PtyLine& line, Transceiver& radio, int wake_fd, const std::function<bool()>& stop);

}  // namespace korvel::sim
