// COM1 or COM2 through a radio server (rigctld:HOST[:PORT], gqrx:HOST[:PORT]):
// the program's frames are translated to the server's commands and the server's
// answers back to the FT-736R's replies, in the server's dialect (see
// translator.h, dialect.h).
//
// Timing stays honest: a reply enters the receive side only once the server
// has answered, read when poll reports the socket readable, so the program's
// own waits and time-outs measure the server. The server closing the
// connection, leaving too many commands unanswered, or taking no commands for
// the write time-out, is the line hanging up.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/line/byte_stream.h"
#include "platform/linux/line/dialect.h"
#include "platform/linux/line/line.h"
#include "platform/linux/line/line_request.h"
#include "platform/linux/line/translator.h"

namespace korvel {

class TranslatingLine : public Line {
 public:
  /// Takes over a connected socket to a server of this dialect.
  /// `note_head` ("korvel: COM1 (...): rigctld at ...: ") begins the host note when the server goes
  /// away.
  TranslatingLine(int fd, std::unique_ptr<Dialect> dialect, std::string note_head);
  TranslatingLine(const TranslatingLine&) = delete;
  TranslatingLine& operator=(const TranslatingLine&) = delete;
  ~TranslatingLine() override;

  /// Sends the dialect's opening query and reads its answer (rigctld: which
  /// radio it drives); "" or why the server gave no usable answer in time.
  std::string open(int timeout_ms);

  int poll_fd() const override { return lost_ ? -1 : stream_.poll_fd(); }
  bool handle_events(short revents) override;
  int write(std::string_view bytes) override;
  long waiting() override;
  std::string take(std::size_t n) override;
  std::string loss_note() const override {
    return stream_.hung_up() ? stream_.hang_up_note_given() : lost_note_;
  }

 private:
  /// Turns server text received so far into replies; true when replies came.
  bool translate_answers();
  ByteStream stream_;
  Translator translator_;
  std::string replies_;
  /// Gives the line up (as hung up) with a host note saying why.
  void lose(const std::string& why);
  std::string note_head_;
  bool lost_ = false;      ///< commands and answers no longer pair: the line is hung up
  std::string lost_note_;  ///< the host note lose() gave
};

/// Connects to the request's server and opens a line in this dialect.
int open_translating_line(const LineRequest& request, std::unique_ptr<Dialect> dialect,
                          std::unique_ptr<Line>& line);

/// The factory of a radio server's line kind (line_kinds.cc).
template <class D>
int open_dialect_line(const LineRequest& request, std::unique_ptr<Line>& line) {
  return open_translating_line(request, std::make_unique<D>(), line);
}

}  // namespace korvel
