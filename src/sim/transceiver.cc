/*
 * Models the radio as a state machine driven by the bytes and times given to receive. It paces the
 * bytes along a simulated line, gathers them into frames and passes those to frame, which changes
 * the state, writes the log and lets answer and send queue the replies to queries. rx_free_ and
 * tx_free_ keep each direction of the line serial from call to call. Duty and meter draws use one
 * random generator and faults another, so added garbage does not shift what the squelch and meter
 * report.
 */
#include "sim/transceiver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cat/smeter_curve.h"

namespace korvel::sim {

namespace {

constexpr double kGarbageWindow = 0.050;

// char may be signed; without the cast an opcode such as E7 would turn negative and match no case
// label.
std::uint8_t byte_at(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

/// What a frame asks for, in the words of the log.
std::string describe(const std::string& f) {
  switch (byte_at(f, 4)) {
    case kOpCatOn:
      return "cat-on";
    case kOpCatOff:
      return "cat-off";
    case kOpSetFrequency:
      if (const auto hz = decode_frequency(std::string_view(f).substr(0, 4))) {
        return "set-frequency " + megahertz_text(*hz);
      }
      return "set-frequency with bad BCD (ignored)";
    case kOpMode:
      if (const auto mode = decode_mode(byte_at(f, 0))) return "mode " + *mode;
      return "mode with unknown mode byte " + hex_bytes(f.substr(0, 1)) + " (ignored)";
    case kOp8E:
      return "command-8e";
    case kOpSquelchQuery:
      return "squelch-query";
    case kOpSmeterQuery:
      return "smeter-query";
    default:
      return "unknown opcode " + hex_bytes(f.substr(4, 1)) + " (ignored)";
  }
}

}  // namespace

std::string megahertz_text(std::int64_t hz) {
  char text[40];
  // The fraction is padded to six digits: 145010000 Hz splits into 145 and 10000, which must read
  // 145.010000.
  std::snprintf(text, sizeof text, "%lld.%06lld MHz", static_cast<long long>(hz / 1'000'000),
                static_cast<long long>(hz % 1'000'000));
  return text;
}

std::string hex_bytes(std::string_view bytes) {
  std::string out;
  char two[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02X", byte_at(bytes, i));
    if (i > 0) out += ' ';
    out += two;
  }
  return out;
}

std::string format_log_entry(const LogEntry& entry) {
  char head[32];
  std::snprintf(head, sizeof head, "%12.6f  ", entry.t);
  std::string line = head + entry.text;
  // Padding lines up the hex bytes of entries with short texts; a longer text is kept whole and
  // pushes its bytes to the right.
  if (line.size() < 60) line.resize(60, ' ');
  return line + "  " + hex_bytes(entry.bytes);
}

// The seed and starts_with_cat_on are read only here, so changing them in settings later has no
// effect on this object.
Transceiver::Transceiver(Band band_in, Settings settings_in, Faults faults_in)
    : band(std::move(band_in)),
      settings(settings_in),
      faults(faults_in),
      cat_on_(settings_in.starts_with_cat_on),
      band_rng_(settings_in.seed),
      fault_rng_(settings_in.seed ^ 0x5EEDF00Du) {}

std::vector<Emission> Transceiver::receive(std::string_view bytes, double t) {
  std::vector<Emission> out;
  for (char c : bytes) {
    if (hung_up_) break;  // nobody is listening any more
    // A byte cannot start before the one ahead of it has finished. Five bytes written together at
    // 0 on an idle line therefore complete their frame at 5 * 11 / 4800 s, about 11.5 ms.
    const double start = std::max(t, rx_free_);
    const double arrived = start + settings.byte_seconds;
    // The pause runs from the end of the last byte to the start of this one, so the test must come
    // before last_rx_ moves on. There is no timer: a partial frame stays until another byte
    // arrives.
    if (!partial_.empty() && start - last_rx_ > settings.frame_gap) {
      note(last_rx_, "discarded partial frame", partial_);
      partial_.clear();
    }
    rx_free_ = last_rx_ = arrived;
    // No frame begins with a line end, so a radio waiting for CAT on lets one pass:
    // the CR right behind the program's CAT off, before the next run comes quickly.
    // It is no frame, so the log does not show it: CAT off stays the last entry of a run.
    if (!cat_on_ && partial_.empty() && (c == '\r' || c == '\n')) continue;
    partial_ += c;
    if (partial_.size() == 5) {
      const std::string f = std::move(partial_);
      // A moved-from string has unspecified contents, so it is cleared before the next frame is
      // gathered.
      partial_.clear();
      frame(f, arrived, out);
    }
  }
  return out;
}

void Transceiver::frame(const std::string& f, double t, std::vector<Emission>& out) {
  ++frames_;
  now_ = t;
  const std::string text = describe(f);
  const std::uint8_t opcode = byte_at(f, 4);
  // The count already includes this frame. With silent_after at 2 the third frame is the first
  // ignored, while hangup_after at 2 acts on the second frame itself, once its reply is queued.
  if (faults.silent_after >= 0 && frames_ > faults.silent_after) {
    note(t, "ignored (silent): " + text, f);
  } else if (!cat_on_ && opcode != kOpCatOn) {
    note(t, "ignored with CAT off: " + text, f);
  } else {
    note(t, text, f);
    if (opcode == kOpSetFrequency) ++tunes_;
    if (opcode == kOpSquelchQuery) ++squelch_queries_;
    if (opcode == kOpSmeterQuery) ++smeter_queries_;
    // The state has not changed yet: during a set-frequency callback frequency_hz() still gives
    // the old tuning.
    if (on_command) on_command(opcode);
    bool replied = false;
    switch (opcode) {
      case kOpCatOn:
        cat_on_ = true;
        break;
      case kOpCatOff:
        cat_on_ = false;
        break;
      case kOpSetFrequency:
        if (const auto hz = decode_frequency(std::string_view(f).substr(0, 4))) frequency_hz_ = *hz;
        // This happens even when the BCD is bad and the frequency stays, so squelch_signal() is
        // empty until the squelch is evaluated again.
        heard_at_hz_ = -1;  // a new tuning: the last squelch answer no longer holds
        break;
      case kOpMode:
        if (const auto mode = decode_mode(byte_at(f, 0))) mode_ = *mode;
        break;
      case kOpSquelchQuery: {
        replied = true;
        const bool open = squelch_open_now();
        answer(std::string(5, static_cast<char>(open ? kReplySquelchOpen : kReplySquelchClosed)),
               open ? "reply squelch open" : "reply squelch closed", t, out);
        break;
      }
      case kOpSmeterQuery: {
        replied = true;
        // The reading is taken before the fault is checked, so a withheld reply uses up the same
        // band draws as a sent one.
        const std::uint8_t raw = smeter_now();
        if (faults.no_smeter_reply) {
          note(t, "no reply (fault)", "");
          break;
        }
        answer(std::string(5, static_cast<char>(raw)),
               "reply smeter " + hex_bytes(std::string(1, static_cast<char>(raw))) + " (reads " +
                   std::to_string(smeter_percent(raw)) + "%)",
               t, out);
        break;
      }
      default:
        break;
    }
    if (!replied && faults.garbage_after_command > 0) {
      const std::string junk = garbage(faults.garbage_after_command);
      note(t, "garbage", junk);
      send(junk, t + settings.processing_delay, out);
    }
  }
  // Ignored frames reach this point too. The chance is tested first so that no fault draw is spent
  // when it is zero.
  if (faults.garbage_chance > 0 &&
      std::uniform_real_distribution<double>(0, 1)(fault_rng_) < faults.garbage_chance) {
    const std::string junk = garbage(std::uniform_int_distribution<int>(1, 4)(fault_rng_));
    const double when = t + std::uniform_real_distribution<double>(0, kGarbageWindow)(fault_rng_);
    note(when, "garbage", junk);
    send(junk, when, out);
  }
  if (faults.hangup_after >= 0 && frames_ >= faults.hangup_after) {
    hung_up_ = true;
    note(t, "hang up", "");
  }
  if (after_frame) after_frame();
}

void Transceiver::answer(const std::string& reply, const std::string& text, double t,
                         std::vector<Emission>& out) {
  if (faults.no_reply) {
    note(t, "no reply (fault)", "");
    return;
  }
  std::string sent = garbage(faults.garbage_before_reply);
  const std::size_t keep = faults.short_reply > 0 && faults.short_reply < 5
                               ? static_cast<std::size_t>(faults.short_reply)
                               : reply.size();
  sent += reply.substr(0, keep);
  const double ready = t + settings.processing_delay + faults.latency;
  // The log entry takes the time the reply can begin, so it must be written before send moves
  // tx_free_.
  note(std::max(ready, tx_free_), text, sent);
  send(sent, ready, out);
}

void Transceiver::send(std::string_view bytes, double t, std::vector<Emission>& out) {
  for (char c : bytes) {
    // Bytes queue behind whatever was sent before, so late garbage delays the next reply instead
    // of being overtaken by it, and arrival times never go back.
    const double arrived = std::max(t, tx_free_) + settings.byte_seconds;
    tx_free_ = arrived;
    out.push_back({arrived, c});
  }
}

std::string Transceiver::garbage(int n) {
  std::string junk;
  std::uniform_int_distribution<int> any_byte(0, 255);
  for (int i = 0; i < n; ++i) junk += static_cast<char>(any_byte(fault_rng_));
  return junk;
}

void Transceiver::note(double t, std::string text, std::string_view bytes) {
  LogEntry entry{t, std::move(text), std::string(bytes)};
  if (on_log) on_log(entry);
  if (settings.keep_log) log_.push_back(std::move(entry));
}

namespace {

/// Whether a carrier is keyed at time t of its on-off cycle (always, without one).
bool keyed_at(const Signal& s, double t) {
  return s.keyed_off_s <= 0 || std::fmod(t, s.keyed_on_s + s.keyed_off_s) < s.keyed_on_s;
}

}  // namespace

bool Transceiver::squelch_open_now() {
  heard_.reset();
  heard_at_hz_ = frequency_hz_;
  std::uniform_real_distribution<double> chance(0, 100);
  // One draw for every covering signal, so the draws do not depend on which one wins.
  for (const Signal* s : signals_at(band, frequency_hz_)) {
    // The draw stands left of && so that it is made even for a carrier keyed off. Draws lie from 0
    // up to but not including 100: duty 100 always passes and duty 0 never does.
    const bool on = chance(band_rng_) < s->duty_percent && keyed_at(*s, now_);
    if (on && !heard_) heard_ = *s;
  }
  return heard_.has_value();
}

std::optional<Signal> Transceiver::keyed_now() const {
  for (const Signal* s : signals_at(band, frequency_hz_)) {
    if (keyed_at(*s, now_)) return *s;
  }
  return std::nullopt;
}

std::uint8_t Transceiver::smeter_now() {
  if (settings.fixed_smeter_byte) return *settings.fixed_smeter_byte;
  // The meter shows what opened the squelch; without a squelch query here, ask the air.
  if (heard_at_hz_ != frequency_hz_) squelch_open_now();
  std::optional<Signal> shown = heard_;
  // The live reading replaces the squelch's answer and ignores duty: a keyed carrier shows on the
  // meter even if its duty draw left the squelch closed.
  if (settings.live_meter) shown = keyed_now();
  if (!shown) return 0;
  double percent = shown->strength_percent;
  if (settings.smeter_spread_percent > 0) {
    percent += std::uniform_real_distribution<double>(-settings.smeter_spread_percent,
                                                      settings.smeter_spread_percent)(band_rng_);
  }
  // The spread can leave the scale: 95 percent with 10 added is held at 100 before it becomes a
  // byte.
  return smeter_byte_nearest(std::clamp(percent, 0.0, 100.0));
}

std::vector<std::string> Transceiver::log_texts() const {
  std::vector<std::string> texts;
  for (const LogEntry& e : log_) texts.push_back(e.text);
  return texts;
}

std::string Transceiver::log_file_text() const {
  std::string text;
  for (const LogEntry& e : log_) text += format_log_entry(e) + "\n";
  return text;
}

}  // namespace korvel::sim
