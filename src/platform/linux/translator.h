// Carrying FT-736R CAT frames to a radio server in its text protocol, its
// Dialect (dialect.h). A pure model, no I/O: the line hands it what the program
// wrote and what the server answered, each with the time it happened, and gets
// back the server's commands and the FT-736R's replies.
//
// The translator assembles frames as the radio does, asks the dialect for each
// frame's command, and pairs the server's answers with the commands in order
// (every server here answers every command). Replies are exactly the radio's
// five bytes, and come only from an answer: an error answer, an answer that is
// no number, or one that came later than the program's 0.5 s give no reply at
// all, so the program's own no-reply paths act. Frames that the dialect does
// not forward (CAT on and off, 8E: the server owns the radio; frames the
// program never sends) give no command and no reply.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/dialect.h"

namespace korvel {

class Translator {
 public:
  explicit Translator(std::unique_ptr<Dialect> dialect) : dialect_(std::move(dialect)) {}

  Dialect& dialect() { return *dialect_; }

  /// The server's commands for bytes the program wrote at `now` (seconds).
  std::string commands_for(std::string_view bytes, double now);
  /// The radio's replies for text the server sent, seen at `now`.
  std::string replies_for(std::string_view text, double now);
  /// Commands sent and not yet answered.
  std::size_t unanswered() const { return pending_.size(); }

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

  std::optional<ServerAnswer> next_answer();
  std::string reply_for(const Pending& p) const;

  std::unique_ptr<Dialect> dialect_;
  std::string frame_;
  double last_byte_ = 0;
  std::string text_;  ///< server text not yet a whole line
  std::deque<Pending> pending_;
};

}  // namespace korvel
