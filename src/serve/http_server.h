// The HTTP server of korvel-report --serve: one event loop (libmicrohttpd
// with epoll, a few threads) that serves the page, /state.json, the picture
// and every /events stream, so that many long-lived streams and slow clients
// never hold up an ordinary request, and the clips' files (clip_reply.h). Each connection is
// bounded: its request head in bytes (431 beyond) and in time, its idleness, and the connections
// one client address may hold. Only GET and HEAD, and only a Host that names
// this server, are answered, and POST /control when the page may steer.
#pragma once

#include <microhttpd.h>

#include <chrono>
#include <memory>
#include <string>

#include "serve/control_desk.h"
#include "serve/event_streams.h"
#include "serve/head_deadline.h"
#include "serve/host_check.h"
#include "serve/reply_cache.h"
#include "serve/serve_model.h"

namespace korvel {

struct HttpLimits {
  std::size_t head_bytes =
      std::size_t{32} * 1024;                  ///< a request head, with the library's own buffers
  std::chrono::milliseconds head_time{10000};  ///< to send a request head
  unsigned idle_seconds = 30;                  ///< without a byte either way
  int per_address = 64;                        ///< connections of one client address
  int connections = 4096;                      ///< all connections; more wait in the listen queue
};

/// HTTPS: the certificate (with its chain) and its key, PEM texts; empty for plain HTTP.
struct HttpTls {
  std::string cert;
  std::string key;
};

class HttpServer {
 public:
  /// With `control`, POST /control goes there (it must outlive the server).
  HttpServer(LiveModel& model, HostCheck hosts, HttpLimits limits, ControlDesk* control = nullptr,
             HttpTls tls = {});
  ~HttpServer();  ///< stopped
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  /// Serves on the listening socket `fd` (taken over); false when the library would not.
  bool start(int fd);
  /// Accepts no more, ends the streams, and stops.
  void stop();

 private:
  static MHD_Result access(void* cls, MHD_Connection* c, const char* url, const char* method,
                           const char* version, const char* upload, size_t* upload_size,
                           void** request);
  static void completed(void* cls, MHD_Connection* c, void** request,
                        MHD_RequestTerminationCode why);
  static void connection(void* cls, MHD_Connection* c, void** socket,
                         MHD_ConnectionNotificationCode what);
  MHD_Result answer(MHD_Connection* c, const std::string& url, const std::string& method);

  LiveModel& model_;  ///< for the clips it names
  const HostCheck hosts_;
  const HttpLimits limits_;
  ReplyCache bodies_;
  EventStreams streams_;
  HeadDeadline heads_;
  ControlDesk* const control_;
  const HttpTls tls_;
  MHD_Daemon* daemon_ = nullptr;
};

}  // namespace korvel
