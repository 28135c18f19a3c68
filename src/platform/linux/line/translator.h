// Carrying FT-736R CAT frames to a radio server in its text protocol, its
// Dialect (dialect.h). A pure model, no I/O: the line hands it what the program
// wrote and what the server answered, each with the time it happened, and gets
// back the server's commands and the FT-736R's replies.
//
// The translator assembles frames as the radio does, asks the dialect for each
// frame's command, and pairs the server's answers with the commands in order
// (every server here answers every command; an answer that names its command,
// as rigctld's + form does, pairs with that command). Replies are exactly the radio's
// five bytes, and come only from an answer: an error answer, an answer that is
// no number, or one that came later than the program's 0.5 s give no reply at
// all, so the program's own no-reply paths act. Frames that the dialect does
// not forward (CAT on and off, 8E: the server owns the radio; frames the
// program never sends) give no command and no reply.
//
// What the server sends is bounded here: a line longer than kLongestAnswerLine
// or an answer of more lines than any answer has is garbage, counted and no
// reply (it takes the place of the command it would answer unless answers
// name their command), and each byte costs the same whatever came before it.
// A command still unanswered after kLate is given up when the next one goes
// out (resynchronising): what is pending is discarded and answers pair again
// from that command.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/line/dialect.h"

namespace korvel {

class Translator {
 public:
  explicit Translator(std::unique_ptr<Dialect> dialect) : dialect_(std::move(dialect)) {}

  Dialect& dialect() { return *dialect_; }

  /// The server's commands for bytes the program wrote at `now` (seconds).
  std::string commands_for(std::string_view bytes, double now);
  /// The radio's replies for text the server sent, seen at `now`.
  std::string replies_for(std::string_view text, double now);
  /// Commands sent and not yet answered, with those given up since the last answer.
  std::size_t unanswered() const { return pending_.size() + given_up_; }
  /// Garbage seen since the start: over-long lines and answers, each a no-reply.
  std::size_t garbage() const { return garbage_; }
  /// Bytes of server text held (a line not yet whole): at most kLongestAnswerLine.
  std::size_t held() const { return line_.size(); }

  /// An answer later than this (seconds) gives no reply.
  static constexpr double kLate = 0.5;
  /// A longer pause inside a frame discards the partial frame, as the radio does.
  static constexpr double kFrameGap = 0.100;

 private:
  struct Pending {
    ServerCommand command;
    double sent = 0;
    std::vector<ServerAnswer> answers;
  };

  void take_answer(ServerAnswer a, double now, std::string& out);
  void forget_text();
  std::string reply_for(const Pending& p) const;

  std::unique_ptr<Dialect> dialect_;
  std::string frame_;
  double last_byte_ = 0;
  std::string line_;       ///< server text not yet a whole line
  bool overlong_ = false;  ///< the line being read is too long: garbage up to its end
  bool stale_ = false;     ///< the line being read began before a resynchronisation: skipped
  std::deque<Pending> pending_;
  std::size_t given_up_ = 0;  ///< commands discarded unanswered since the last answer
  std::size_t garbage_ = 0;
};

}  // namespace korvel
