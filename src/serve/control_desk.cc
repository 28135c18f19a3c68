#include "serve/control_desk.h"

#include <nlohmann/json.hpp>

#include "base/parse_number.h"
#include "serve/control_command.h"
#include "serve/control_token.h"
#include "serve/http_reply.h"

namespace korvel {
namespace {

constexpr const char* kJson = "application/json";

std::string header(MHD_Connection* c, const char* key) {
  const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, key);
  return v == nullptr ? "" : v;
}

std::string problem_json(const std::string& text) {
  return nlohmann::json{{"result", "refused"}, {"reason", text}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/// application/json, with parameters or none (a cross-site form cannot send it without a
/// preflight).
bool json_type(const std::string& type) {
  const std::string_view t = std::string_view(type).substr(0, type.find(';'));
  std::string lower;
  for (const char ch : t) {
    if (ch != ' ') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return lower == kJson;
}

}  // namespace

struct ControlDesk::Call {
  ControlDesk* desk = nullptr;
  HeldCall held;
  std::string body;
  bool too_long = false;
  bool decided = false;
};

ControlDesk::ControlDesk(std::string token, std::string prefix, std::string user, LiveModel& model,
                         ControlTimes times)
    : token_(std::move(token)),
      prefix_(std::move(prefix)),
      user_(std::move(user)),
      model_(model),
      times_(times) {
  model_.allow_control();
}

void ControlDesk::set_publisher(Publish publish) {
  std::lock_guard lock(mutex_);
  publish_ = std::move(publish);
}

MHD_Result ControlDesk::access(MHD_Connection* c, const std::string& method, const char* upload,
                               size_t* upload_size, void** request) {
  if (*request == nullptr) {
    // The head: refused at once where the head says enough.
    if (method != MHD_HTTP_METHOD_POST) return reply_not_allowed(c, "POST", "POST /control\n");
    if (!json_type(header(c, MHD_HTTP_HEADER_CONTENT_TYPE))) {
      return reply(c, MHD_HTTP_UNSUPPORTED_MEDIA_TYPE,
                   problem_json("Content-Type: application/json only"), kJson);
    }
    const std::string length = header(c, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (!length.empty() &&
        parse_number<std::size_t>(length).value_or(kLongestControlBody + 1) > kLongestControlBody) {
      return reply(c, MHD_HTTP_CONTENT_TOO_LARGE,
                   problem_json("the body is longer than 1024 bytes"), kJson);
    }
    auto* call = new Call;
    call->desk = this;
    call->held.connection = c;
    {
      std::lock_guard lock(mutex_);
      ++calls_;
    }
    *request = call;
    return MHD_YES;
  }
  Call& call = *static_cast<Call*>(*request);
  if (*upload_size != 0) {
    // A body sent without its length, past the bound: the connection is closed.
    if (call.body.size() + *upload_size > kLongestControlBody) return MHD_NO;
    call.body.append(upload, *upload_size);
    *upload_size = 0;
    return MHD_YES;
  }
  if (call.held.resumed) return reply(c, call.held.status, call.held.body, kJson);
  if (call.decided) return MHD_YES;  // held: the library calls again once resumed
  call.decided = true;
  return decide(call);
}

MHD_Result ControlDesk::decide(Call& call) {
  MHD_Connection* c = call.held.connection;
  if (!bearer_matches(header(c, MHD_HTTP_HEADER_AUTHORIZATION), token_)) {
    model_.wrong_token();
    call.held.status = MHD_HTTP_UNAUTHORIZED;
    call.held.body = problem_json("a wrong or missing token");
    call.held.due = std::chrono::steady_clock::now() + times_.wrong_token;
    // Slowed: a guess a second per connection, however fast they come.
    return held_.hold(call.held) ? MHD_YES : reply(c, call.held.status, call.held.body, kJson);
  }
  std::string problem;
  const std::optional<PageCommand> command = parse_page_command(call.body, problem);
  if (!command) return reply(c, MHD_HTTP_BAD_REQUEST, problem_json(problem), kJson);
  const std::string id = new_command_id();
  Publish publish;
  {
    std::lock_guard lock(mutex_);
    publish = publish_;
  }
  call.held.key = command->station + " " + id;
  call.held.status = MHD_HTTP_GATEWAY_TIMEOUT;
  call.held.body = ack_json({id, command->command, "refused", "no answer from korvel"});
  call.held.due = std::chrono::steady_clock::now() + times_.ack;
  // Held before it is published, so that an ack that comes at once finds it.
  if (!publish || !held_.hold(call.held)) {
    return reply(c, MHD_HTTP_SERVICE_UNAVAILABLE, problem_json("not connected to the broker"),
                 kJson);
  }
  const std::string topic = prefix_ + "/" + command->station + "/command/" + user_;
  if (!publish(topic, command_message(id, *command))) {
    held_.answer(call.held.key, MHD_HTTP_SERVICE_UNAVAILABLE,
                 problem_json("the broker did not take the command"));
  }
  return MHD_YES;
}

void ControlDesk::release(void* request) {
  auto* call = static_cast<Call*>(request);
  ControlDesk& desk = *call->desk;
  delete call;
  {
    std::lock_guard lock(desk.mutex_);
    --desk.calls_;
  }
  desk.ended_.notify_all();
}

void ControlDesk::ack(const std::string& station, std::string_view payload) {
  const std::optional<CommandAck> a = parse_command_ack(payload);
  if (!a) return;
  held_.answer(station + " " + a->id, MHD_HTTP_OK, ack_json(*a));
}

void ControlDesk::close(std::chrono::milliseconds wait) {
  held_.close();
  std::unique_lock lock(mutex_);
  ended_.wait_for(lock, wait, [this] { return calls_ == 0; });
}

}  // namespace korvel
