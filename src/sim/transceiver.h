// A simulated Yaesu FT-736R, its CAT side: a pure model with no I/O and no clock.
//
// The transport hands it the bytes the PC wrote and the time they were written
// (seconds on any clock); it returns every byte the radio sends back, each with
// the time at which it has fully arrived at the PC. Both directions of the line
// run at 4800 baud 8N2 (11 bits a byte, about 2.29 ms), one byte after another.
//
// The radio assembles 5-byte frames (four parameters and an opcode). A pause on
// the line longer than `frame_gap` throws away a partial frame. Until CAT on the
// radio ignores everything else (queries included), as the real one does, and
// skips a CR or LF where a frame would begin (no frame begins with one), so the
// CR that follows the program's CAT off does not shift the frames of its next run.
//
//   00 CAT on           80 CAT off         01 set frequency (packed BCD, 10 Hz)
//   07 mode (P1)        8E accepted        E7 squelch query   F7 S-meter query
//
// Any other opcode is ignored. Replies are five bytes: the squelch state (0x80
// open, 0x00 closed) or the raw S-meter byte, repeated.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cat/cat_frame.h"
#include "sim/band.h"

namespace korvel::sim {

/// One byte from the radio: it has fully arrived at the PC at time t.
struct Emission {
  double t = 0;
  char byte = 0;
};

/// A line of the frame log: what the radio made of a frame, or what it sent.
struct LogEntry {
  double t = 0;       ///< when the frame's last byte arrived (or the reply began)
  std::string text;   ///< "set-frequency 145.010000 MHz", "reply squelch open", ...
  std::string bytes;  ///< the raw bytes
};

inline constexpr double kByteSeconds = 11.0 / 4800;  ///< start bit, 8 data bits, 2 stop bits

struct Settings {
  double byte_seconds = kByteSeconds;
  double processing_delay = 0.005;  ///< from a query's last byte to its reply
  double frame_gap = 0.100;         ///< a longer pause discards a partial frame
  std::uint32_t seed = 1;           ///< duty cycles and garbage repeat for one seed
  /// When set, every S-meter reply carries this byte, whatever is on the air.
  std::optional<std::uint8_t> fixed_smeter_byte;
  double smeter_spread_percent = 0;  ///< readings wander by up to this much either way
  bool keep_log = true;              ///< keep log entries in memory (log())
  /// The radio is in CAT mode from the start, as an earlier run that sent no CAT off
  /// left it (tests that run one routine of the program without its start-up).
  bool starts_with_cat_on = false;
  /// The S-meter reads the carrier on the air at its own query, as the radio's
  /// meter does, rather than the one that opened the squelch at the last query.
  bool live_meter = false;
};

/// Misbehaviour to put the program through. Frame counts include every
/// complete frame the radio received, ignored ones too.
struct Faults {
  bool no_reply = false;          ///< neither query is answered
  bool no_smeter_reply = false;   ///< only the S-meter query goes unanswered
  int short_reply = 0;            ///< 1..4: replies stop after this many bytes
  int garbage_before_reply = 0;   ///< random bytes sent just ahead of every reply
  int garbage_after_command = 0;  ///< random bytes sent after every command without reply
  double garbage_chance = 0;      ///< per frame: 1..4 random bytes at a random moment (< 50 ms)
  double latency = 0;             ///< extra seconds before every reply
  long silent_after = -1;         ///< >= 0: frames after this many are ignored
  long hangup_after = -1;         ///< >= 0: the line hangs up after this many frames
};

/// "145.010000 MHz".
std::string megahertz_text(std::int64_t hz);
/// "14 50 10 00 01".
std::string hex_bytes(std::string_view bytes);
/// One line of the frame log file, without the line end.
std::string format_log_entry(const LogEntry& entry);

class Transceiver {
 public:
  explicit Transceiver(Band band = default_band(), Settings settings = {}, Faults faults = {});

  /// Bytes written by the PC at time t; returns what the radio sends in reply,
  /// in order of arrival (times never go back, from one call to the next).
  std::vector<Emission> receive(std::string_view bytes, double t);

  // The knobs may be changed between calls.
  Band band;
  Settings settings;
  Faults faults;

  bool cat_on() const { return cat_on_; }
  std::int64_t frequency_hz() const { return frequency_hz_; }
  const std::string& mode() const { return mode_; }
  long frames() const { return frames_; }
  // Commands carried out so far (a frame ignored with CAT off or when silent is not).
  long tunes() const { return tunes_; }
  long squelch_queries() const { return squelch_queries_; }
  long smeter_queries() const { return smeter_queries_; }
  bool hung_up() const { return hung_up_; }
  /// The signal that opened the squelch at the last query on this frequency, if any.
  std::optional<Signal> squelch_signal() const {
    return heard_at_hz_ == frequency_hz_ ? heard_ : std::nullopt;
  }
  /// Every entry so far, when settings.keep_log is on.
  const std::vector<LogEntry>& log() const { return log_; }
  /// The texts of the log entries, for quick checks.
  std::vector<std::string> log_texts() const;
  /// The whole log in the file form, one entry a line.
  std::string log_file_text() const;
  /// Called with every new log entry (the program appends it to its log file).
  std::function<void(const LogEntry&)> on_log;
  /// Called with the opcode of every command the radio carries out, once it has
  /// taken the command in and before it answers (the counters already count it).
  std::function<void(std::uint8_t opcode)> on_command;
  /// Called after every frame the radio has taken in and carried out.
  std::function<void()> after_frame;

 private:
  void frame(const std::string& f, double t, std::vector<Emission>& out);
  void answer(const std::string& reply, const std::string& text, double t,
              std::vector<Emission>& out);
  void send(std::string_view bytes, double t, std::vector<Emission>& out);
  std::string garbage(int n);
  void note(double t, std::string text, std::string_view bytes);
  bool squelch_open_now();
  std::uint8_t smeter_now();
  /// The first carrier keyed now where the radio is tuned, whatever its duty.
  std::optional<Signal> keyed_now() const;

  bool cat_on_ = false;
  double now_ = 0;  ///< the time of the frame being answered, for keyed carriers
  std::int64_t frequency_hz_ = 145'000'000;
  std::string mode_ = "FM";
  std::string partial_;
  double rx_free_ = -1e9;  ///< when the PC-to-radio line is free again
  double last_rx_ = -1e9;  ///< when the previous byte finished arriving
  double tx_free_ = -1e9;  ///< when the radio-to-PC line is free again
  long frames_ = 0;
  long tunes_ = 0;
  long squelch_queries_ = 0;
  long smeter_queries_ = 0;
  bool hung_up_ = false;
  std::optional<Signal> heard_;    ///< the signal that opened the squelch last
  std::int64_t heard_at_hz_ = -1;  ///< where the last squelch query was answered
  std::mt19937 band_rng_;
  std::mt19937 fault_rng_;
  std::vector<LogEntry> log_;
};

}  // namespace korvel::sim
