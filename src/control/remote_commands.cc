#include "control/remote_commands.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace korvel {
namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 5> kNames = {"skip", "lockout", "pause", "resume", "hold"};
constexpr std::size_t kLongestId = 32;
constexpr int kDecimals = 5;  ///< MHz to 10 Hz
constexpr std::size_t kLongestUser = 64;

bool good_id(std::string_view id) {
  return !id.empty() && id.size() <= kLongestId && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

bool known_name(std::string_view name) {
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

/// The text of a string member; nothing when it is missing or not a string.
std::optional<std::string> text_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string why_refused(RemoteCommand& c, const Json& object) {
  const std::optional<std::string> id = text_member(object, "id");
  if (id && good_id(*id)) c.id = *id;
  const std::optional<std::string> name = text_member(object, "command");
  if (name && known_name(*name)) c.command = *name;
  if (c.id.empty()) return "bad id";
  if (c.command.empty()) return "unknown command";
  const bool takes_mhz = c.command == "lockout" || c.command == "hold";
  const bool has_mhz = object.contains("mhz");
  for (const auto& [key, value] : object.items()) {
    if (key != "id" && key != "command" && !(key == "mhz" && takes_mhz)) return "extra field";
  }
  if (has_mhz) {
    const std::optional<std::string> mhz = text_member(object, "mhz");
    const std::optional<int64_t> ten_hz = mhz ? command_ten_hz(*mhz) : std::nullopt;
    if (!ten_hz) return "bad mhz";
    c.mhz = *mhz;
    c.ten_hz = *ten_hz;
  }
  if (c.command == "hold" && !has_mhz) return "mhz needed";
  return "";
}

/// The user as the records and row 24 name it: at most kLongestUser bytes,
/// cut before a character that would not fit whole, control characters as
/// '?' (a topic level may hold any character but NUL).
std::string shown_user(std::string_view user) {
  if (user.size() > kLongestUser) {
    std::size_t cut = kLongestUser;
    while (cut > 0 && (static_cast<unsigned char>(user[cut]) & 0xC0) == 0x80) --cut;
    user = user.substr(0, cut);
  }
  std::string out(user);
  for (char& ch : out) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
  }
  return out;
}

}  // namespace

std::optional<int64_t> command_ten_hz(std::string_view mhz) {
  const std::size_t point = mhz.find('.');
  const std::string_view whole = mhz.substr(0, point);
  const std::string_view part = point == std::string_view::npos ? "" : mhz.substr(point + 1);
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Up to 9999 MHz: the radio's bands end below 1300.
  if (whole.empty() || whole.size() > 4 || !digits(whole)) return std::nullopt;
  if (point != std::string_view::npos && (part.empty() || part.size() > kDecimals || !digits(part)))
    return std::nullopt;
  int64_t value = 0;
  for (const char c : whole) value = value * 10 + (c - '0');
  for (int i = 0; i < kDecimals; ++i) {
    value = value * 10 + (i < static_cast<int>(part.size()) ? part[i] - '0' : 0);
  }
  return value;
}

RemoteCommand read_command(std::string_view user, std::string_view payload, bool retained) {
  RemoteCommand c;
  c.user = shown_user(user);
  if (payload.size() > kCommandBytes) {
    c.refused = "too long";
  } else if (const Json object = Json::parse(payload.begin(), payload.end(), nullptr, false);
             object.is_discarded() || !object.is_object()) {
    c.refused = "not JSON";
  } else {
    c.refused = why_refused(c, object);
  }
  // A command the broker kept may be from any time before: never carried out,
  // but answered with what it says, so its sender can match the answer.
  if (retained) c.refused = "retained";
  return c;
}

std::string answer_json(const RemoteCommand& command, std::string_view reason) {
  nlohmann::ordered_json answer = {{"id", command.id},
                                   {"command", command.command},
                                   {"result", reason.empty() ? "done" : "refused"}};
  if (!reason.empty()) answer["reason"] = reason;
  // A user's name is any topic level: the dump replaces bytes that are not UTF-8.
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool CommandQueue::offer(RemoteCommand command) {
  std::lock_guard lock(mutex_);
  if (commands_.size() >= kCommandQueueLength) {
    answer_locked(command, "busy");
    return false;
  }
  commands_.push_back(std::move(command));
  if (wake_scan_) wake_scan_();
  return true;
}

std::optional<RemoteCommand> CommandQueue::take() {
  std::lock_guard lock(mutex_);
  if (commands_.empty()) return std::nullopt;
  RemoteCommand c = std::move(commands_.front());
  commands_.pop_front();
  return c;
}

bool CommandQueue::waiting() {
  std::lock_guard lock(mutex_);
  return !commands_.empty();
}

void CommandQueue::answer(const RemoteCommand& command, std::string_view reason) {
  std::lock_guard lock(mutex_);
  answer_locked(command, reason);
}

void CommandQueue::answer_locked(const RemoteCommand& command, std::string_view reason) {
  if (!reason.empty()) ++refused_;
  // A broker away for long keeps the newest answers.
  if (answers_.size() >= kAnswerQueueLength) answers_.pop_front();
  answers_.push_back(answer_json(command, reason));
  if (wake_broker_) wake_broker_();
}

std::vector<std::string> CommandQueue::take_answers() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out(std::make_move_iterator(answers_.begin()),
                               std::make_move_iterator(answers_.end()));
  answers_.clear();
  return out;
}

long CommandQueue::refused() {
  std::lock_guard lock(mutex_);
  return refused_;
}

void CommandQueue::set_scan_waker(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_scan_ = std::move(wake);
}

void CommandQueue::set_broker_waker(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_broker_ = std::move(wake);
}

}  // namespace korvel
