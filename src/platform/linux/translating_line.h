// COM1 or COM2 through a radio server (rigctld:HOST[:PORT], gqrx:HOST[:PORT]):
// the program's frames are translated to the server's commands and the server's
// answers back to the FT-736R's replies (see translator.h).
//
// Timing stays honest: a reply enters the receive side only once the server
// has answered, read when poll reports the socket readable, so the program's
// own waits and time-outs measure the server. The server closing the
// connection, leaving too many commands unanswered, or taking no commands for
// the write time-out, is the line hanging up.
#pragma once

#include <string>

#include "platform/linux/byte_stream.h"
#include "platform/linux/line.h"
#include "platform/linux/translator.h"

namespace korvel {

/// Hamlib's model number of the FT-736R.
inline constexpr int kHamlibFt736r = 1010;

class TranslatingLine : public Line {
 public:
  /// Takes over a connected socket to a server of this dialect.
  /// `note_head` ("korvel: COM1 (...): ") begins the host note when the server goes away.
  TranslatingLine(int fd, Dialect dialect, std::string note_head);
  TranslatingLine(const TranslatingLine&) = delete;
  TranslatingLine& operator=(const TranslatingLine&) = delete;
  ~TranslatingLine() override;

  /// rigctld only: asks which radio it drives (an FT-736R's S-meter byte then
  /// passes as it is); "" or why the server gave no usable answer in time.
  std::string ask_model(int timeout_ms);

  int poll_fd() const override { return lost_ ? -1 : stream_.poll_fd(); }
  bool handle_events(short revents) override;
  int write(std::string_view bytes) override;
  long waiting() override;
  std::string take(std::size_t n) override;

 private:
  /// Turns server text received so far into replies; true when replies came.
  bool translate_answers();
  ByteStream stream_;
  Translator translator_;
  std::string replies_;
  /// Gives the line up (as hung up) with a host note saying why.
  void lose(const std::string& why);
  std::string note_head_;
  bool lost_ = false;  ///< commands and answers no longer pair: the line is hung up
};

}  // namespace korvel
