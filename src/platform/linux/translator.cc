/*
 * Outgoing frames and incoming answers meet in one queue: commands_for appends an entry per
 * forwarded frame, and replies_for fills the front entry until it is complete. Unfinished frames
 * and lines wait in members between calls, so input may be split anywhere. Both calls need times
 * from the same clock.
 */
#include "platform/linux/translator.h"

#include <utility>

#include "cat/cat_frame.h"

namespace korvel {

std::string Translator::commands_for(std::string_view bytes, double now) {
  // The gap runs from the previous call, not the frame's start: pieces 0.09 s apart still join.
  if (!frame_.empty() && now - last_byte_ > kFrameGap) frame_.clear();
  last_byte_ = now;
  std::string out;
  for (const char c : bytes) {
    // The CR behind CAT off is no part of a frame; no frame begins with one.
    if (frame_.empty() && (c == '\r' || c == '\n')) continue;
    frame_ += c;
    if (frame_.size() < kFrameBytes) continue;
    if (std::optional<ServerCommand> command = dialect_->command_for(frame_)) {
      // The text is copied out before the command is moved into the queue.
      out += command->text;
      pending_.push_back(Pending{std::move(*command), now, {}});
    }
    frame_.clear();
  }
  return out;
}

std::optional<ServerAnswer> Translator::next_answer() {
  for (;;) {
    const std::size_t nl = text_.find('\n');
    if (nl == std::string::npos) return std::nullopt;
    std::string line = text_.substr(0, nl);
    text_.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::optional<ServerAnswer> a = dialect_->read_line(line)) return a;
  }
}

std::string Translator::replies_for(std::string_view text, double now) {
  text_ += text;
  std::string out;
  while (!pending_.empty()) {
    std::optional<ServerAnswer> a = next_answer();
    if (!a) break;
    Pending& p = pending_.front();
    p.answers.push_back(std::move(*a));
    // With two answers due, "-30.0" alone leaves the entry in front.
    if (static_cast<int>(p.answers.size()) < p.command.answers) continue;
    // A late entry is still popped, or the next command would take its answers.
    if (now - p.sent <= kLate) out += reply_for(p);
    pending_.pop_front();
  }
  if (pending_.empty()) {  // nothing asked: stray text answers nothing
    text_.clear();
    dialect_->forget_partial_answer();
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
