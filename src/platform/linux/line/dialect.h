// A radio server's text protocol as the translating line speaks it: the query
// on opening, the server's command for each FT-736R frame, where an answer
// ends, and the radio's reply made of the answers. Each protocol is one file
// (rigctld_dialect.*, gqrx_dialect.*) and one row of the line kinds
// (line_kinds.cc); what they share (assembling frames, pairing answers with
// commands in order, dropping late answers) is the translator's (translator.*).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cat/cat_frame.h"

namespace korvel {

/// One answer of the server: whether it reports success, and its value text.
struct ServerAnswer {
  bool ok = false;
  std::string value;
  std::string command;   ///< the command it names (rigctld's + form: "get_dcd"), else ""
  bool garbage = false;  ///< more lines than any answer has: no answer, a no-reply
};

/// A line longer than this is no answer of any server here: it is dropped as garbage.
inline constexpr std::size_t kLongestAnswerLine = 512;

/// What one frame asks of the server.
struct ServerCommand {
  std::string text;         ///< the command lines, each ending in \n
  int answers = 1;          ///< how many answers they draw
  std::uint8_t opcode = 0;  ///< the frame's opcode: which reply the answers make
  std::string name;         ///< the name its answer gives (rigctld: "get_dcd"), "" for none
};

/// The server's answer to the opening query, read from the text so far.
struct OpeningAnswer {
  std::size_t taken = 0;  ///< its length; 0 while it is not whole
  std::string problem;    ///< "" when usable, else why not
};

class Dialect {
 public:
  virtual ~Dialect() = default;

  /// The server's name in host notes: "rigctld".
  virtual std::string_view name() const = 0;
  /// The query sent once on opening ("" for none), and its name in notes.
  virtual std::string_view opening() const { return ""; }
  virtual std::string_view opening_name() const { return ""; }
  /// Reads the answer to the opening query.
  virtual OpeningAnswer read_opening(std::string_view) { return {}; }

  /// The server's command for one whole frame; nullopt when it is not forwarded.
  virtual std::optional<ServerCommand> command_for(std::string_view frame) const = 0;
  /// Reads one line of the server's text (without its line end); the answer it completes.
  virtual std::optional<ServerAnswer> read_line(std::string_view line) = 0;
  /// Forgets lines of an answer not yet complete (nothing is asked any more).
  virtual void forget_partial_answer() {}
  /// The radio's reply made of a command's answers, each a number; "" for none.
  virtual std::string reply_for(std::uint8_t opcode, const std::vector<double>& values) const = 0;
};

/// One row of a dialect's command table, as Hamlib's rigctl keeps one: a
/// frame's opcode, the server's command for the frame ("" when it is not
/// forwarded), the answers it draws and the radio's reply made of them.
template <class D>
struct CommandRow {
  std::uint8_t opcode;
  std::string (*command)(const D&, std::string_view frame);
  int answers;
  std::string (*reply)(const D&, const std::vector<double>& values);  ///< null: no reply
  const char* name = nullptr;  ///< the command its answer names, when the server names it
};

/// A dialect whose commands and replies come from its table, D::commands().
template <class D>
class TableDialect : public Dialect {
 public:
  std::optional<ServerCommand> command_for(std::string_view frame) const final {
    const CommandRow<D>* row = find(frame_opcode(frame));
    std::string text = row ? row->command(self(), frame) : "";
    if (text.empty()) return std::nullopt;
    return ServerCommand{std::move(text), row->answers, row->opcode, row->name ? row->name : ""};
  }
  std::string reply_for(std::uint8_t opcode, const std::vector<double>& values) const final {
    const CommandRow<D>* row = find(opcode);
    return row && row->reply ? row->reply(self(), values) : "";
  }

 private:
  const D& self() const { return static_cast<const D&>(*this); }
  static const CommandRow<D>* find(std::uint8_t opcode) {
    for (const CommandRow<D>& row : D::commands()) {
      if (row.opcode == opcode) return &row;
    }
    return nullptr;
  }
};

// What the dialects share in reading frames and answers and making replies.

/// The frequency of a set-frequency frame in Hz; nullopt for bad BCD.
std::optional<std::int64_t> frame_hz(std::string_view frame);
/// The mode of a mode frame, when it is one the program sends: FM, FMN, USB, LSB.
std::optional<std::string> frame_mode(std::string_view frame);
/// A number in an answer (blanks around it allowed, finite only).
std::optional<double> answer_number(std::string_view text);
/// For a report line ("RPRT 0", "RPRT -11"): whether it reports success; nullopt for any other
/// line.
std::optional<bool> report_ok(std::string_view line);
/// The squelch query's reply: five times 0x80 when open, else five times 0x00.
std::string squelch_reply(bool open);
/// A reply of the radio: five times one byte (the S-meter query's raw byte).
std::string radio_reply(std::uint8_t byte);
/// The raw S-meter byte for a strength on a straight 0..100 % scale from `floor` to `top`.
std::uint8_t smeter_byte_on_scale(double value, double floor, double top);

}  // namespace korvel
