/*
 * Runs a line whose far end is a text-protocol server on a socket. Bytes written go through the
 * translator and leave as commands; text coming back passes through translate_answers() into
 * replies_, which take() empties. open() has to finish before ordinary traffic, because it reads
 * the opening answer straight from the stream, bypassing the translator. Once lost_ is set, writes
 * fail and the descriptor is no longer offered for polling.
 */
#include "platform/linux/line/translating_line.h"

#include <poll.h>
#include <unistd.h>

#include <utility>

#include "platform/errors.h"
#include "platform/linux/host/host_clock.h"
#include "platform/linux/host/host_notes.h"
#include "platform/linux/host/signal_poll.h"

namespace korvel {
namespace {

/// A server this far behind has stopped answering: a scan sends a few commands a step.
constexpr std::size_t kMostUnanswered = 256;
constexpr int kOpeningTimeoutMs = 3000;

}  // namespace

TranslatingLine::TranslatingLine(int fd, std::unique_ptr<Dialect> dialect, std::string note_head)
    : translator_(std::move(dialect)), note_head_(std::move(note_head)) {
  stream_.attach(fd, true);
  stream_.set_hang_up_note(note_head_ + "the server closed the connection");
}

// The constructor took ownership of the descriptor, so it is closed here, also when open() failed.
TranslatingLine::~TranslatingLine() {
  ::close(stream_.detach());
}

std::string TranslatingLine::open(int timeout_ms) {
  Dialect& dialect = translator_.dialect();
  if (dialect.opening().empty()) return "";
  if (stream_.write(dialect.opening(), kLineWriteTimeoutMs) != 0) return "the connection failed";
  // One deadline covers every pass of the loop, so an answer trickling in cannot stretch the
  // time-out.
  const double deadline = now_ms() + timeout_ms;
  for (;;) {
    // Parsing comes before the hang-up and time checks, so an answer that arrived just before
    // either still counts. Nothing taken means the answer is not whole yet.
    const OpeningAnswer answer = dialect.read_opening(stream_.received());
    if (answer.taken > 0) {
      stream_.drop(answer.taken);
      return answer.problem;
    }
    const double left = deadline - now_ms();
    if (stream_.hung_up()) return "the server closed the connection";
    if (left <= 0) {
      return "no answer to " + std::string(dialect.opening_name()) + " within " +
             std::to_string(timeout_ms) + " ms";
    }
    // An end of input or a reset shows in the read.
    const PollEnd waited = poll_until(stream_.poll_fd(), POLLIN, deadline);
    if (waited == PollEnd::interrupted) return std::string(kInterruptedReason);
    if (waited == PollEnd::ready) stream_.handle_events(0);
  }
}

bool TranslatingLine::translate_answers() {
  const std::string_view text = stream_.received();
  if (text.empty()) return false;
  const std::string replies = translator_.replies_for(text, now_ms() / 1e3);
  // All of the text can go, even when it ends inside a line: the translator keeps the unfinished
  // part.
  stream_.drop(text.size());
  replies_ += replies;
  return !replies.empty();
}

bool TranslatingLine::handle_events(short revents) {
  stream_.handle_events(revents);
  return translate_answers();
}

int TranslatingLine::write(std::string_view bytes) {
  if (stream_.hung_up() || lost_) return kDeviceIoError;
  // This call already queues the new commands as pending, so the count checked below includes
  // them: 256 pass, the 257th loses the line unsent. Commands given up as late stay in that count
  // until an answer completes, so a silent server does reach the limit.
  const std::string commands = translator_.commands_for(bytes, now_ms() / 1e3);
  if (commands.empty()) return 0;
  // Answers pair with commands in order: once a command cannot go out whole, or
  // the server has stopped answering, no later answer can be trusted.
  const std::string why =
      translator_.unanswered() > kMostUnanswered
          ? "the server left " + std::to_string(kMostUnanswered) + " commands unanswered"
          : "";
  const int rc = why.empty() ? stream_.write(commands, kLineWriteTimeoutMs) : kDeviceIoError;
  if (rc == 0) return 0;
  lose(why.empty()
           ? "the server took no commands for " + std::to_string(kLineWriteTimeoutMs / 1000) + " s"
           : why);
  return rc;
}

void TranslatingLine::lose(const std::string& why) {
  // A hang-up has its own note already.
  if (!stream_.hung_up() && !lost_) {
    lost_note_ = note_head_ + why;
    add_host_note(lost_note_);
  }
  lost_ = true;
}

long TranslatingLine::waiting() {
  // Reads the socket here too, so a caller that only asks for the count still sees new answers.
  stream_.drain();
  translate_answers();
  return static_cast<long>(replies_.size());
}

std::string TranslatingLine::take(std::size_t n) {
  waiting();
  return take_front(replies_, n);
}

int open_translating_line(const LineRequest& r, std::unique_ptr<Dialect> dialect,
                          std::unique_ptr<Line>& line) {
  const int fd = connect_server(r);
  if (fd < 0) return kDeviceUnavailable;
  // Built before the dialect is moved away below, since it needs the name.
  const std::string head =
      r.note_head() + std::string(dialect->name()) + " at " + address_text(r.address) + ": ";
  auto translating = std::make_unique<TranslatingLine>(fd, std::move(dialect), head);
  if (const std::string why = translating->open(kOpeningTimeoutMs); !why.empty()) {
    // An interrupted opening fails with the same code but leaves no note.
    if (why != kInterruptedReason) add_host_note(head + why);
    return kDeviceUnavailable;
  }
  line = std::move(translating);
  return 0;
}

}  // namespace korvel
