// What the scan tells whoever follows it: the run's start with its plan, each
// hit and a hold's course, each save and printout, every step's tick, each
// lockout and the run's end.
//
// An observer only listens: it never changes what the scan shows, sends or
// saves. The journal is one; a live output is another. Each event has a
// default that does nothing, so an observer takes only the events it needs.
#pragma once

#include <cstdint>
#include <string>

#include "control/state.h"

namespace korvel {

/// The run as the scan starts it.
struct RunStart {
  const ScanPlan& plan;    ///< range (range_start != 0) or the scan file's frequencies
  std::string mode_text;   ///< "FM", "FMN", "USB" or "LSB"
  float delay = 0;         ///< the plan's delay as the scan uses it, in milliseconds
  float count = 0;         ///< the number of frequencies
  std::string start_time;  ///< "hh:mm:ss", as the status screen shows it
  std::string scan_file;   ///< the host name of the scan file; "" for a range
  int port = 0;            ///< 1 for COM1, 2 for COM2
};

/// One open squelch: the frequency as the scan holds it (kHz), the reading,
/// the time it was heard ("hh:mm:ss") and the pass.
struct Hit {
  float frequency = 0;
  float smeter = 0;
  std::string heard_time;
  int32_t pass = 0;
  /// With the hold setting: the hit opens a hold, told as it goes by HoldChange.
  bool holds = false;
};

/// A hold under way (the hold setting): a reading that changed its log row (a
/// new lowest or highest, or a new minute of the last time heard), or its end,
/// at a time ("hh:mm:ss"), with the time from its first open squelch to its last.
struct HoldChange {
  float frequency = 0;
  float smeter = 0;
  std::string time;
  int32_t pass = 0;
  bool ended = false;
  double on_air_seconds = 0;  ///< at its end
};

/// A frequency of the plan the scan skips from now on: locked out by the
/// lockout file ("file") or the `l` key ("key"), at a time ("hh:mm:ss") and pass.
struct Lockout {
  float frequency = 0;
  std::string source;
  std::string time;
  int32_t pass = 0;
};

/// The serial line went away ("lost") or is back after a reconnection
/// ("back"): the time of day ("hh:mm:ss") and the pass under way.
struct LineChange {
  std::string state;
  std::string time;
  int32_t pass = 0;
};

/// A hit's sound, written to a file of its own (only with the audio setting).
struct Clip {
  std::string file;        ///< relative to the clips folder: "2027-01-04/145.0125_070153.opus"
  float frequency = 0;     ///< the hit's, in kHz as the scan held it
  std::string start_time;  ///< "hh:mm:ss", the clip's first sample
  double seconds = 0;      ///< its length
  double peak_dbfs = 0;    ///< its loudest sample, in dB of full scale
  bool cut = false;        ///< longer than the longest clip: its end was cut off
  int32_t pass = 0;
};

/// A command from the broker (the control setting), carried out or refused:
/// its name, who sent it, the result as the journal says it ("by USER: done",
/// "by USER: refused: REASON"), its frequency (kHz; 0 for none), time and pass.
struct Command {
  std::string name;
  std::string user;
  std::string result;
  float frequency = 0;
  std::string time;
  int32_t pass = 0;
};

/// How the run ended: "esc", "signal" or "error", the error's code and message.
struct RunEnd {
  std::string ended;
  int code = 0;
  std::string message;
  int32_t passes = 0;
};

struct ScanObserver {
  virtual ~ScanObserver() = default;
  virtual void run_start(const RunStart& run) { (void)run; }
  virtual void hit(const Hit& hit) { (void)hit; }
  /// A file saved with S, W, F or Y; `saved_time` is the end time the file took.
  virtual void save(const std::string& action, const std::string& saved_time, int32_t pass) {
    (void)action, (void)saved_time, (void)pass;
  }
  /// The same with the file name as the operator typed it; by default the
  /// save above, so observers that do not need the name need not know of it.
  virtual void saved_to(const std::string& action, const std::string& saved_time, int32_t pass,
                        const std::string& file_name) {
    (void)file_name;
    save(action, saved_time, pass);
  }
  /// A printout that reached its end.
  virtual void print(const std::string& printed_time, int32_t pass) {
    (void)printed_time, (void)pass;
  }
  /// Once per scan step: the moment to flush what is due.
  virtual void tick() {}
  /// The scan is about to wait for the operator for as long as they take (a
  /// file name, the printer): flush everything now.
  virtual void before_wait() {}
  /// A network line lost or back (only with the reconnect setting).
  virtual void line(const LineChange& change) { (void)change; }
  /// A hold's reading or its end (only with the hold setting).
  virtual void hold(const HoldChange& change) { (void)change; }
  /// A frequency locked out (only with the lockout setting).
  virtual void lockout(const Lockout& lockout) { (void)lockout; }
  /// A clip written (only with the audio setting).
  virtual void clip(const Clip& clip) { (void)clip; }
  /// A command from the broker (only with the control setting).
  virtual void command(const Command& command) { (void)command; }
  virtual void run_end(const RunEnd& end) { (void)end; }
};

}  // namespace korvel
