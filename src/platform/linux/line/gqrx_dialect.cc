/*
 * Turns the program's frames into gqrx's text commands and gqrx's answer lines into the radio's
 * replies. Each row of the command table ties the two directions together: the function that
 * writes the command, the number of answers it draws and, for a query, the function that makes the
 * reply.
 */
#include "platform/linux/line/gqrx_dialect.h"

#include <string>

namespace korvel {
namespace {

// gqrx's STRENGTH: dBFS.
constexpr double kDbfsFloor = -100;
constexpr double kDbfsTop = 0;
constexpr int kFmPassband = 10000;
constexpr int kFmnPassband = 5000;

using D = GqrxDialect;

std::string set_frequency(const D&, std::string_view frame) {
  const std::optional<std::int64_t> hz = frame_hz(frame);
  // A frame that yields no frequency gives an empty string, which stands for no command.
  return hz ? "F " + std::to_string(*hz) + "\n" : "";
}

std::string set_mode(const D&, std::string_view frame) {
  const std::optional<std::string> mode = frame_mode(frame);
  if (!mode) return "";
  if (*mode == "FM") return "M FM " + std::to_string(kFmPassband) + "\n";
  if (*mode == "FMN") return "M FM " + std::to_string(kFmnPassband) + "\n";  // gqrx has no FMN
  return "M " + *mode + " 0\n";
}

std::string ask_squelch(const D&, std::string_view) {
  // Two commands draw two answers, so the table row says 2, and squelch() relies on this order.
  return "l STRENGTH\nl SQL\n";
}

std::string squelch(const D&, const std::vector<double>& v) {
  // Equal levels count as closed: -50 against -50 is not open.
  return squelch_reply(v[0] > v[1]);
}

std::string ask_strength(const D&, std::string_view) {
  return "l STRENGTH\n";
}

std::string strength(const D&, const std::vector<double>& v) {
  // On this scale -20 dBFS lies 80 % of the way up.
  return radio_reply(smeter_byte_on_scale(v[0], kDbfsFloor, kDbfsTop));
}

// CAT on, CAT off and 8E have no row: the receiver is gqrx's.
constexpr CommandRow<D> kCommands[] = {
    {kOpSetFrequency, set_frequency, 1, nullptr, nullptr},
    {kOpMode, set_mode, 1, nullptr, nullptr},
    {kOpSquelchQuery, ask_squelch, 2, squelch, nullptr},
    {kOpSmeterQuery, ask_strength, 1, strength, nullptr},
};

}  // namespace

std::span<const CommandRow<D>> GqrxDialect::commands() {
  return kCommands;
}

std::optional<ServerAnswer> GqrxDialect::read_line(std::string_view line) {
  // An RPRT line carries only success or failure; any other line is passed on as a value's text.
  if (const std::optional<bool> ok = report_ok(line)) return ServerAnswer{*ok, "", "", false};
  return ServerAnswer{true, std::string(line), "", false};
}

}  // namespace korvel
