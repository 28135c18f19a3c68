#include "platform/linux/line/rigctld_dialect.h"

#include <algorithm>

#include "base/parse_number.h"

namespace korvel {
namespace {

// Hamlib's STRENGTH: dB relative to S9; S0 is 54 dB below, the meter ends at S9+60.
constexpr double kStrengthS0 = -54;
constexpr double kStrengthTop = 60;

using D = RigctldDialect;

std::string set_frequency(const D&, std::string_view frame) {
  const std::optional<std::int64_t> hz = frame_hz(frame);
  return hz ? "+F " + std::to_string(*hz) + "\n" : "";
}

std::string set_mode(const D&, std::string_view frame) {
  const std::optional<std::string> mode = frame_mode(frame);
  return mode ? "+M " + *mode + " 0\n" : "";
}

std::string ask_dcd(const D&, std::string_view) {
  return "+\\get_dcd\n";
}

std::string dcd_reply(const D&, const std::vector<double>& v) {
  return squelch_reply(v[0] != 0);
}

std::string ask_level(const D& d, std::string_view) {
  return d.ft736r() ? "+l RAWSTR\n" : "+l STRENGTH\n";
}

std::string level_reply(const D& d, const std::vector<double>& v) {
  if (d.ft736r()) return radio_reply(static_cast<std::uint8_t>(std::clamp(v[0], 0.0, 255.0)));
  return radio_reply(smeter_byte_on_scale(v[0], kStrengthS0, kStrengthTop));
}

// CAT on, CAT off and 8E have no row: the server owns the radio.
// The last column: the name that begins each + answer ("get_dcd:"), which pairs it.
constexpr CommandRow<D> kCommands[] = {
    {kOpSetFrequency, set_frequency, 1, nullptr, "set_freq"},
    {kOpMode, set_mode, 1, nullptr, "set_mode"},
    {kOpSquelchQuery, ask_dcd, 1, dcd_reply, "get_dcd"},
    {kOpSmeterQuery, ask_level, 1, level_reply, "get_level"},
};

/// The command a + answer's first line names ("get_level: RAWSTR" names get_level), else "".
std::string named_command(std::string_view first) {
  const std::string_view name = first.substr(0, first.find(':'));
  if (name.size() == first.size() || (name.rfind("get_", 0) != 0 && name.rfind("set_", 0) != 0)) {
    return "";
  }
  const bool word = std::all_of(name.begin(), name.end(),
                                [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
  return word ? std::string(name) : "";
}

}  // namespace

std::span<const CommandRow<D>> RigctldDialect::commands() {
  return kCommands;
}

OpeningAnswer RigctldDialect::read_opening(std::string_view text) {
  // The + form ends its answer with an RPRT line.
  // A refusal may be the RPRT line alone, with no line before it.
  const std::size_t nl_report = text.find("\nRPRT ");
  std::size_t report = nl_report == std::string_view::npos ? nl_report : nl_report + 1;
  if (text.rfind("RPRT ", 0) == 0) report = 0;
  if (report == std::string_view::npos) return {};
  const std::size_t end = text.find('\n', report);
  if (end == std::string_view::npos) return {};
  const std::optional<int> model = rigctld_model(text);
  std::string_view rprt = text.substr(report, end - report);
  if (!rprt.empty() && rprt.back() == '\r') rprt.remove_suffix(1);
  const bool refused = report_ok(rprt) != true;
  if (!refused && model) ft736r_ = *model == kHamlibFt736r;
  if (refused && !model) {
    return {end + 1, "it refused \\dump_state (" + std::string(rprt) + ")"};
  }
  return {end + 1, !refused && model ? "" : "its answer to \\dump_state names no radio"};
}

std::optional<ServerAnswer> RigctldDialect::read_line(std::string_view line) {
  const std::optional<bool> ok = report_ok(line);
  if (!ok) {
    if (!named_command(line).empty()) block_.clear();  // an answer begins: lines before it are none
    if (block_.size() < kMostRigctldAnswerLines) {
      block_.emplace_back(line);
      return std::nullopt;
    }
    block_.clear();  // no answer of ours is this long: a server talking to itself
    return ServerAnswer{false, "", "", true};
  }
  // "get_dcd:", "DCD: 1", "RPRT 0": the value is the last line before RPRT.
  ServerAnswer a{*ok, "", block_.empty() ? "" : named_command(block_.front()), false};
  if (block_.size() > 1) {
    const std::string& v = block_.back();
    const std::size_t colon = v.find(": ");
    a.value = colon == std::string::npos ? v : v.substr(colon + 2);
  }
  block_.clear();
  return a;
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
  return parse_number<int>(text);  // no number is too big
}

}  // namespace korvel
