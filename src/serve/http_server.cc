#include "serve/http_server.h"

#include <unistd.h>

#include <algorithm>
#include <thread>
#include <tuple>

#include "serve/clip_reply.h"
#include "serve/gzip_body.h"
#include "serve/http_reply.h"
#include "serve/serve_page.h"

namespace korvel {
namespace {

constexpr auto kEventGap = std::chrono::milliseconds(10);  ///< changes closer together go as one
constexpr auto kKeepAlive = std::chrono::seconds(15);      ///< a comment line after a quiet while
constexpr auto kStreamsEnd = std::chrono::milliseconds(3000);  ///< for the streams to close at stop
constexpr int kRequestSeen = 1;  ///< a request's pointer: its head has been seen

std::string value(MHD_Connection* c, MHD_ValueKind kind, const char* key) {
  const char* v = MHD_lookup_connection_value(c, kind, key);
  return v == nullptr ? "" : v;
}

const sockaddr* client_address(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  return info == nullptr ? nullptr : info->client_addr;
}

HeadDeadline::Entry* entry_of(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info == nullptr ? nullptr : static_cast<HeadDeadline::Entry*>(info->socket_context);
}

/// Up to 8 loops, one a core: a change resumes every stream, and 1000 streams
/// are told in about 5 ms on 4 loops against 3.5 ms on 8.
unsigned threads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

}  // namespace

HttpServer::HttpServer(LiveModel& model, HostCheck hosts, HttpLimits limits, ControlDesk* control,
                       HttpTls tls)
    : model_(model),
      hosts_(std::move(hosts)),
      limits_(limits),
      bodies_(model),
      streams_(model, kEventGap, kKeepAlive),
      heads_(limits.head_time),
      control_(control),
      tls_(std::move(tls)) {}

HttpServer::~HttpServer() {
  stop();
}

bool HttpServer::start(int fd) {
  const bool tls = !tls_.cert.empty();
  // The library reads the PEM texts at the start; they are kept in tls_ all the same.
  const MHD_OptionItem certificate[] = {
      {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(tls_.cert.c_str())},
      {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(tls_.key.c_str())},
      {MHD_OPTION_END, 0, nullptr}};
  const MHD_OptionItem plain[] = {{MHD_OPTION_END, 0, nullptr}};
  // No MHD_USE_ERROR_LOG: a hostile client must not fill standard error.
  daemon_ = MHD_start_daemon(
      MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | (tls ? MHD_USE_TLS : 0), 0,
      nullptr, nullptr, &access, this, MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_THREAD_POOL_SIZE,
      threads(), MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(limits_.connections),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(limits_.per_address),
      MHD_OPTION_CONNECTION_TIMEOUT, limits_.idle_seconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      limits_.head_bytes, MHD_OPTION_NOTIFY_COMPLETED, &completed, this,
      MHD_OPTION_NOTIFY_CONNECTION, &connection, this, MHD_OPTION_ARRAY, tls ? certificate : plain,
      MHD_OPTION_END);
  return daemon_ != nullptr;
}

void HttpServer::stop() {
  if (daemon_ == nullptr) return;
  const MHD_socket listener = MHD_quiesce_daemon(daemon_);
  // The library must hold no suspended stream or held reply when it stops.
  streams_.close(kStreamsEnd);
  if (control_ != nullptr) control_->close(kStreamsEnd);
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
  if (listener != MHD_INVALID_SOCKET) ::close(listener);
}

MHD_Result HttpServer::access(
    void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
    const char* upload,
    size_t* upload_size,  // NOLINT(readability-non-const-parameter): the library's type
    void** request) {
  auto& self = *static_cast<HttpServer*>(cls);
  const std::string verb = method;
  if (self.control_ != nullptr && std::string_view(url) == "/control") {
    if (*request == nullptr) {
      self.heads_.head_done(entry_of(c));
      if (!self.hosts_.allows(value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST))) {
        return self.answer(c, url, verb);
      }
    }
    return self.control_->access(c, verb, upload, upload_size, request);
  }
  const bool reads = verb == MHD_HTTP_METHOD_GET || verb == MHD_HTTP_METHOD_HEAD;
  if (*request == nullptr) {
    *request = const_cast<int*>(&kRequestSeen);
    self.heads_.head_done(entry_of(c));
    // Refused at once, before any body (the connection then closes); a GET
    // is answered at the call that ends its request, which keeps it alive.
    if (!reads || !self.hosts_.allows(value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST))) {
      return self.answer(c, url, verb);
    }
    return MHD_YES;
  }
  if (*upload_size != 0) return MHD_NO;  // a GET with a body: no reader of ours waits for that
  return self.answer(c, url, verb);
}

MHD_Result HttpServer::answer(MHD_Connection* c, const std::string& url,
                              const std::string& method) {
  if (!hosts_.allows(value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST))) {
    return reply(c, MHD_HTTP_MISDIRECTED_REQUEST,
                 "not a name of this server: start it with --host-name NAME to answer to one\n",
                 "text/plain");
  }
  if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD) {
    return reply_not_allowed(c, "GET, HEAD", "read-only: GET only\n");
  }
  const bool gzip =
      wants_gzip(value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING), client_address(c));
  if (url == "/") {
    static const std::string page_gzipped = gzipped(kServePage);
    const bool packed = gzip && !page_gzipped.empty();
    return reply_static(c, packed ? std::string_view(page_gzipped) : kServePage,
                        "text/html; charset=utf-8", packed);
  }
  const std::string station = value(c, MHD_GET_ARGUMENT_KIND, "station");
  for (const auto& [path, kind, type] :
       {std::tuple{"/state.json", ReplyCache::Kind::state, "application/json"},
        std::tuple{"/picture.svg", ReplyCache::Kind::picture, "image/svg+xml"}}) {
    if (url != path) continue;
    std::shared_ptr<const std::string> body = bodies_.body(kind, station, gzip);
    const bool packed = gzip && !body->empty();
    if (gzip && !packed) body = bodies_.body(kind, station);
    return reply_shared(c, std::move(body), type, packed);
  }
  if (url == "/events") return streams_.open(c);
  if (url.starts_with(kClipsPath)) {
    return reply_clip(c, model_, url, station, value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_RANGE));
  }
  return reply(c, MHD_HTTP_NOT_FOUND, "not found\n", "text/plain");
}

void HttpServer::completed(void* cls, MHD_Connection* c, void** request,
                           MHD_RequestTerminationCode) {
  static_cast<HttpServer*>(cls)->heads_.request_done(entry_of(c));
  // Only a request to /control keeps anything of its own there.
  if (*request != nullptr && *request != &kRequestSeen) ControlDesk::release(*request);
  *request = nullptr;
}

void HttpServer::connection(void* cls, MHD_Connection* c, void** socket,
                            MHD_ConnectionNotificationCode what) {
  auto& self = *static_cast<HttpServer*>(cls);
  if (what == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    *socket = info == nullptr ? nullptr : self.heads_.opened(info->connect_fd);
  } else {
    self.heads_.closed(static_cast<HeadDeadline::Entry*>(*socket));
    *socket = nullptr;
  }
}

}  // namespace korvel
