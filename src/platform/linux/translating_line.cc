/*
 * Carries the program's commands to a server that speaks another dialect, and the server's answers
 * back. write() translates and sends; received text passes through the translator into replies_,
 * which waiting() counts and take() hands out. ask_model() reads the same receive buffer and
 * replaces the translator, with its count of unanswered commands, so it belongs before the first
 * write.
 */
#include "platform/linux/translating_line.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/errors.h"
#include "platform/linux/host_clock.h"
#include "platform/linux/host_notes.h"

namespace korvel {
namespace {

/// A server this far behind has stopped answering: a scan sends a few commands a step.
constexpr std::size_t kMostUnanswered = 256;

}  // namespace

TranslatingLine::TranslatingLine(int fd, Dialect dialect, std::string note_head)
    : translator_(dialect, false), note_head_(std::move(note_head)) {
  stream_.attach(fd, true);
  stream_.set_hang_up_note(note_head_ + "the server closed the connection");
}

TranslatingLine::~TranslatingLine() {
  ::close(stream_.detach());
}

std::string TranslatingLine::ask_model(int timeout_ms) {
  if (stream_.write("+\\dump_state\n", kLineWriteTimeoutMs) != 0) return "the connection failed";
  const double deadline = now_ms() + timeout_ms;
  for (;;) {
    const std::string& text = stream_.received();
    // The + form ends its answer with an RPRT line.
    const std::size_t report = text.find("\nRPRT ");
    // The answer may come in pieces, so the RPRT line counts once its own newline is there too.
    // `report` is the newline before it, hence the + 1.
    if (report != std::string::npos && text.find('\n', report + 1) != std::string::npos) {
      const std::optional<int> model = rigctld_model(text);
      const bool ok = text.compare(report + 1, 6, "RPRT 0") == 0 && model;
      if (ok) translator_ = Translator(Dialect::rigctld, *model == kHamlibFt736r);
      // Takes the answer through its last newline; what follows stays in the buffer.
      stream_.take(text.find('\n', report + 1) + 1);
      return ok ? "" : "its answer to \\dump_state names no radio";
    }
    const double left = deadline - now_ms();
    // Tested after the search, so a complete answer that came just before the close still counts.
    if (stream_.hung_up()) return "the server closed the connection";
    if (left <= 0) return "no answer to \\dump_state within " + std::to_string(timeout_ms) + " ms";
    pollfd p{stream_.poll_fd(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left) + 1) > 0) stream_.handle_events(p.revents);
  }
}

// Empties the stream's buffer, so the translator gets each byte once. True means new reply bytes,
// not merely that something arrived.
bool TranslatingLine::translate_answers() {
  std::string& text = stream_.received();
  if (text.empty()) return false;
  const std::string replies = translator_.replies_for(text, now_ms() / 1e3);
  text.clear();
  replies_ += replies;
  return !replies.empty();
}

bool TranslatingLine::handle_events(short revents) {
  stream_.handle_events(revents);
  return translate_answers();
}

int TranslatingLine::write(std::string_view bytes) {
  if (stream_.hung_up() || lost_) return kDeviceIoError;
  const std::string commands = translator_.commands_for(bytes, now_ms() / 1e3);
  // Bytes that yield no command count as written.
  if (commands.empty()) return 0;
  // Answers pair with commands in order: once a command cannot go out whole, or
  // the server has stopped answering, no later answer can be trusted.
  const std::string why =
      translator_.unanswered() > kMostUnanswered
          ? "the server left " + std::to_string(kMostUnanswered) + " commands unanswered"
          : "";
  // Exactly 256 unanswered commands still pass; at 257 nothing is sent and the line is lost.
  const int rc = why.empty() ? stream_.write(commands, kLineWriteTimeoutMs) : kDeviceIoError;
  if (rc == 0) return 0;
  lose(why.empty()
           ? "the server took no commands for " + std::to_string(kLineWriteTimeoutMs / 1000) + " s"
           : why);
  return rc;
}

// From here each write fails with kDeviceIoError, while replies can still be counted and taken.
void TranslatingLine::lose(const std::string& why) {
  // A hang-up has its own note already.
  if (!stream_.hung_up()) add_host_note(note_head_ + why);
  lost_ = true;
}

long TranslatingLine::waiting() {
  // Draining first lets the count include bytes that handle_events() has not yet been called for.
  stream_.drain();
  translate_answers();
  return static_cast<long>(replies_.size());
}

std::string TranslatingLine::take(std::size_t n) {
  waiting();
  // Asking for 8 bytes with 5 held gives those 5; with none held the result is empty.
  n = std::min(n, replies_.size());
  std::string out = replies_.substr(0, n);
  replies_.erase(0, n);
  return out;
}

}  // namespace korvel
