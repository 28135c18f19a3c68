// The commands of a page that steers (korvel-report --serve --control): what
// the page posts, what goes to the broker for korvel to carry out, and the
// answer korvel publishes back.
//
// The page posts {"station":"shack","command":"lockout","mhz":"145.0125"}
// (mhz for lockout and hold only); the server adds an id of its own and
// publishes {"id":ID,"command":...,"mhz":...} to PREFIX/STATION/command/USER,
// USER being its broker login. korvel answers on PREFIX/STATION/ack with
// {"id":ID,"command":...,"result":"done"|"refused","reason":...}.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

/// The largest body a page may post to /control.
inline constexpr std::size_t kLongestControlBody = 1024;
/// The largest command korvel takes from the broker.
inline constexpr std::size_t kLongestCommand = 256;

struct PageCommand {
  std::string station;
  std::string command;  ///< skip, lockout, pause, resume, hold
  std::string mhz;      ///< "" for none: lockout's latest hit, and the commands without one
};

/// The command of a posted body, or nothing with why on `problem` (a text the page may show).
std::optional<PageCommand> parse_page_command(std::string_view body, std::string& problem);

/// A new command id: 16 characters of [0-9a-f], unlike any this process made before.
std::string new_command_id();

/// The message published for `c` under `id` (at most kLongestCommand bytes).
std::string command_message(const std::string& id, const PageCommand& c);

/// What korvel said of a command.
struct CommandAck {
  std::string id;
  std::string command;
  std::string result;  ///< "done" or "refused"
  std::string reason;  ///< "" when done
};

/// The answer in an ack message, or nothing when the message is not one.
std::optional<CommandAck> parse_command_ack(std::string_view payload);

/// The answer as the page gets it: {"id":...,"command":...,"result":...[,"reason":...]}.
std::string ack_json(const CommandAck& a);

}  // namespace korvel
