#include "platform/linux/line/translator.h"

#include <utility>

#include "cat/cat_frame.h"

namespace korvel {

std::string Translator::commands_for(std::string_view bytes, double now) {
  if (!frame_.empty() && now - last_byte_ > kFrameGap) frame_.clear();
  last_byte_ = now;
  std::string out;
  for (const char c : bytes) {
    // The CR behind CAT off is no part of a frame; no frame begins with one.
    if (frame_.empty() && (c == '\r' || c == '\n')) continue;
    frame_ += c;
    if (frame_.size() < kFrameBytes) continue;
    if (std::optional<ServerCommand> command = dialect_->command_for(frame_)) {
      // An answer the server never sent must not shift every later one.
      if (!pending_.empty() && now - pending_.front().sent > kLate) {
        given_up_ += pending_.size();
        pending_.clear();
        forget_text();
      }
      out += command->text;
      pending_.push_back(Pending{std::move(*command), now, {}});
    }
    frame_.clear();
  }
  return out;
}

void Translator::forget_text() {
  // The rest of a line begun now is no answer to a command sent later.
  stale_ = stale_ || overlong_ || !line_.empty();
  line_.clear();
  overlong_ = false;
  dialect_->forget_partial_answer();
}

void Translator::take_answer(ServerAnswer a, double now, std::string& out) {
  if (a.garbage) {
    ++garbage_;
    // An answer that names its command is still to come; an unnamed one's place is taken.
    if (pending_.front().command.name.empty()) pending_.pop_front();
    return;
  }
  if (!a.command.empty()) {
    // A named answer pairs with its command; commands before it got none.
    auto named = pending_.begin();
    while (named != pending_.end() && !named->command.name.empty() &&
           named->command.name != a.command) {
      ++named;
    }
    if (named == pending_.end()) return;  // the answer to a command given up
    pending_.erase(pending_.begin(), named);
    if (pending_.empty()) return;
  }
  Pending& p = pending_.front();
  p.answers.push_back(std::move(a));
  if (static_cast<int>(p.answers.size()) < p.command.answers) return;
  if (now - p.sent <= kLate) out += reply_for(p);
  pending_.pop_front();
  given_up_ = 0;
}

std::string Translator::replies_for(std::string_view text, double now) {
  std::string out;
  while (!text.empty() && !pending_.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view piece = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (stale_) {
      stale_ = nl == std::string_view::npos;
      continue;
    }
    if (!overlong_ && line_.size() + piece.size() > kLongestAnswerLine) {
      overlong_ = true;
      line_.clear();
    }
    if (!overlong_) line_ += piece;
    if (nl == std::string_view::npos) break;
    if (overlong_) {  // no server here writes such a line: it answers nothing
      overlong_ = false;
      dialect_->forget_partial_answer();
      take_answer(ServerAnswer{false, "", "", true}, now, out);
      continue;
    }
    std::string_view line = line_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::optional<ServerAnswer> a = dialect_->read_line(line);
    line_.clear();
    if (a) take_answer(std::move(*a), now, out);
  }
  if (pending_.empty()) {  // nothing asked: stray text answers nothing, nor does its rest
    stale_ = stale_ || (!text.empty() && text.back() != '\n');
    forget_text();
  }
  return out;
}

std::string Translator::reply_for(const Pending& p) const {
  std::vector<double> values;
  for (const ServerAnswer& a : p.answers) {
    const std::optional<double> n = a.ok ? answer_number(a.value) : std::nullopt;
    if (!n) return "";
    values.push_back(*n);
  }
  return dialect_->reply_for(p.command.opcode, values);
}

}  // namespace korvel
