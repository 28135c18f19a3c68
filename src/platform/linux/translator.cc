#include "platform/linux/translator.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cat/cat_frame.h"
#include "cat/smeter_curve.h"

namespace korvel {
namespace {

// Hamlib's STRENGTH: dB relative to S9; S0 is 54 dB below, the meter ends at S9+60.
constexpr double kStrengthS0 = -54;
constexpr double kStrengthTop = 60;
// gqrx's STRENGTH: dBFS.
constexpr double kDbfsFloor = -100;
constexpr double kDbfsTop = 0;
constexpr int kGqrxFmPassband = 10000;
constexpr int kGqrxFmnPassband = 5000;

std::optional<double> number(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  double v = 0;
  const char* end = s.data() + s.size();
  const auto [at, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || at != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string five(std::uint8_t byte) {
  return std::string(5, static_cast<char>(byte));
}

std::string mode_argument(Dialect d, const std::string& mode) {
  if (d == Dialect::rigctld) return mode + " 0";
  if (mode == "FM") return "FM " + std::to_string(kGqrxFmPassband);
  if (mode == "FMN") return "FM " + std::to_string(kGqrxFmnPassband);  // gqrx has no FMN
  return mode + " 0";
}

}  // namespace

std::uint8_t smeter_byte_on_scale(double value, double floor, double top) {
  const double percent = std::clamp((value - floor) * 100.0 / (top - floor), 0.0, 100.0);
  return smeter_byte_nearest(percent);
}

std::string Translator::commands_for(std::string_view bytes, double now) {
  if (!frame_.empty() && now - last_byte_ > kFrameGap) frame_.clear();
  last_byte_ = now;
  std::string out;
  for (const char c : bytes) {
    // The CR behind CAT off is no part of a frame; no frame begins with one.
    if (frame_.empty() && (c == '\r' || c == '\n')) continue;
    frame_ += c;
    if (frame_.size() < kFrameBytes) continue;
    out += command_for_frame(frame_, now);
    frame_.clear();
  }
  return out;
}

std::string Translator::ask(Ask what, int answers_due, double now, std::string commands) {
  pending_.push_back(Pending{what, answers_due, now, {}});
  return commands;
}

std::string Translator::command_for_frame(std::string_view frame, double now) {
  const std::string plus = dialect_ == Dialect::rigctld ? "+" : "";
  switch (frame_opcode(frame)) {
    case kOpSetFrequency: {
      const std::optional<std::int64_t> hz = decode_frequency(frame.substr(0, 4));
      if (!hz) return "";
      return ask(Ask::set, 1, now, plus + "F " + std::to_string(*hz) + "\n");
    }
    case kOpMode: {
      const std::optional<std::string> mode = decode_mode(static_cast<std::uint8_t>(frame[0]));
      if (!mode || (*mode != "FM" && *mode != "FMN" && *mode != "USB" && *mode != "LSB")) {
        return "";
      }
      return ask(Ask::set, 1, now, plus + "M " + mode_argument(dialect_, *mode) + "\n");
    }
    case kOpSquelchQuery:
      if (dialect_ == Dialect::gqrx) return ask(Ask::squelch, 2, now, "l STRENGTH\nl SQL\n");
      return ask(Ask::squelch, 1, now, "+\\get_dcd\n");
    case kOpSmeterQuery:
      if (dialect_ == Dialect::gqrx) return ask(Ask::smeter, 1, now, "l STRENGTH\n");
      return ask(Ask::smeter, 1, now, raw_smeter_ ? "+l RAWSTR\n" : "+l STRENGTH\n");
    default:  // CAT on, CAT off, 8E: the server owns the radio; anything else: never sent
      return "";
  }
}

std::optional<Translator::Answer> Translator::next_answer() {
  for (;;) {
    const std::size_t nl = text_.find('\n');
    if (nl == std::string::npos) return std::nullopt;
    std::string line = text_.substr(0, nl);
    text_.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool report = line.rfind("RPRT ", 0) == 0;
    const bool ok = report && number(std::string_view(line).substr(5)) == 0.0;
    if (dialect_ == Dialect::gqrx) {
      if (report) return Answer{ok, ""};
      return Answer{true, line};
    }
    if (!report) {
      block_.push_back(line);
      continue;
    }
    // "get_dcd:", "DCD: 1", "RPRT 0": the value is the last line before RPRT.
    Answer a{ok, ""};
    if (block_.size() > 1) {
      const std::string& v = block_.back();
      const std::size_t colon = v.find(": ");
      a.value = colon == std::string::npos ? v : v.substr(colon + 2);
    }
    block_.clear();
    return a;
  }
}

std::string Translator::replies_for(std::string_view text, double now) {
  text_ += text;
  std::string out;
  while (!pending_.empty()) {
    const std::optional<Answer> a = next_answer();
    if (!a) break;
    Pending& p = pending_.front();
    p.answers.push_back(*a);
    if (static_cast<int>(p.answers.size()) < p.answers_due) continue;
    if (now - p.sent <= kLate) out += reply_for(p);
    pending_.pop_front();
  }
  if (pending_.empty()) {  // nothing asked: stray text answers nothing
    text_.clear();
    block_.clear();
  }
  return out;
}

std::string Translator::reply_for(const Pending& p) const {
  std::vector<double> v;
  for (const Answer& a : p.answers) {
    const std::optional<double> n = a.ok ? number(a.value) : std::nullopt;
    if (!n) return "";
    v.push_back(*n);
  }
  switch (p.ask) {
    case Ask::set:
      return "";
    case Ask::squelch: {
      const bool open = dialect_ == Dialect::gqrx ? v[0] > v[1] : v[0] != 0;
      return five(open ? kReplySquelchOpen : kReplySquelchClosed);
    }
    case Ask::smeter:
      if (dialect_ == Dialect::gqrx) return five(smeter_byte_on_scale(v[0], kDbfsFloor, kDbfsTop));
      if (raw_smeter_) return five(static_cast<std::uint8_t>(std::clamp(v[0], 0.0, 255.0)));
      return five(smeter_byte_on_scale(v[0], kStrengthS0, kStrengthTop));
  }
  return "";
}

std::optional<int> rigctld_model(std::string_view answer) {
  std::vector<std::string_view> lines;
  while (!answer.empty() && lines.size() < 3) {
    const std::size_t nl = answer.find('\n');
    lines.push_back(answer.substr(0, nl));
    if (nl == std::string_view::npos) break;
    answer.remove_prefix(nl + 1);
  }
  // "dump_state:", the protocol version, the model.
  if (!lines.empty() && !lines[0].empty() && lines[0].back() == ':') lines.erase(lines.begin());
  if (lines.size() < 2) return std::nullopt;
  std::string_view text = lines[1];
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  int model = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, model);  // no number is too big
  if (text.empty() || ec != std::errc() || at != end) return std::nullopt;
  return model;
}

}  // namespace korvel
