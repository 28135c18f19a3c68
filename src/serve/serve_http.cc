#include "serve/serve_http.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "serve/serve_follow.h"
#include "serve/serve_model.h"
#include "serve/serve_mqtt.h"
#include "serve/serve_options.h"
#include "serve/serve_page.h"

namespace korvel {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(250);
constexpr int kEventWaitMs = 1000;   ///< an event stream looks at the stop flag this often
constexpr int kKeepAliveEvery = 15;  ///< waits without a change before a keep-alive line
constexpr auto kEventGap = std::chrono::milliseconds(200);  ///< changes closer together go as one
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'";

void secure(httplib::Response& res) {
  res.set_header("Content-Security-Policy", kPolicy);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-store");
}

/// Signals go to the thread that waits for them, never into the server's threads.
sigset_t block_stop_signals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, s);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  return stop_signals;
}

/// Read-only: anything but GET and HEAD is refused before any route.
void refuse_writes(httplib::Server& server) {
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.method == "GET" || req.method == "HEAD")
      return httplib::Server::HandlerResponse::Unhandled;
    res.status = 405;
    res.set_header("Allow", "GET, HEAD");
    res.set_content("read-only: GET only\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
}

/// The page, and the state and picture it asks for.
void add_page_routes(httplib::Server& server, LiveModel& model) {
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    secure(res);
    res.set_content(kServePage.data(), kServePage.size(), "text/html; charset=utf-8");
  });
  server.Get("/state.json", [&model](const httplib::Request& req, httplib::Response& res) {
    secure(res);
    res.set_content(model.state_json(req.get_param_value("station")), "application/json");
  });
  server.Get("/picture.svg", [&model](const httplib::Request& req, httplib::Response& res) {
    secure(res);
    res.set_content(model.picture_svg(req.get_param_value("station")), "image/svg+xml");
  });
}

/// /events: a line when the model changes, a keep-alive line after a quiet while.
void add_event_route(httplib::Server& server, LiveModel& model, const std::atomic<bool>& stopping) {
  server.Get("/events", [&model, &stopping](const httplib::Request&, httplib::Response& res) {
    secure(res);
    res.set_chunked_content_provider(
        "text/event-stream", [&model, &stopping, seen = ~uint64_t{0}, quiet = 0](
                                 std::size_t, httplib::DataSink& sink) mutable {
          const uint64_t v = model.wait_change(seen, kEventWaitMs);
          if (stopping) return false;
          std::string message;
          if (v != seen) {
            message = "event: update\ndata: " + std::to_string(v) + "\n\n";
            seen = v;
            quiet = 0;
          } else if (++quiet >= kKeepAliveEvery) {
            message = ": still here\n\n";
            quiet = 0;
          }
          if (!message.empty() && !sink.write(message.data(), message.size())) return false;
          std::this_thread::sleep_for(kEventGap);
          return true;
        });
  });
}

/// Binds the server to the address asked for and tells where it serves; false
/// (and why, on `err`) when the address cannot be listened on.
bool listen_on(httplib::Server& server, const ServeOptions& o, std::FILE* err) {
  // SO_REUSEADDR only: the library's default SO_REUSEPORT would share a port already taken.
  server.set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  if (!server.bind_to_port(o.host, o.port)) {
    std::fprintf(err,
                 "korvel-report: cannot listen on %s port %d: the port is in use, or the address "
                 "is not one of this machine's\n",
                 o.host.c_str(), o.port);
    return false;
  }
  if (!loopback_host(o.host)) {
    std::fprintf(err,
                 "korvel-report: warning: serving on %s, not loopback: anyone who can reach "
                 "this machine can read the page\n",
                 o.host.c_str());
  }
  std::fprintf(
      err, "korvel-report: serving http://%s:%d/\n",
      o.host.find(':') != std::string::npos ? ("[" + o.host + "]").c_str() : o.host.c_str(),
      o.port);
  return true;
}

/// Where the model's records come from: the journals, polled on a thread of
/// their own until `stopping`, or a broker's subscription.
class RecordSource {
 public:
  /// False (and why, on `err`) when the broker cannot be followed.
  bool start(const ServeOptions& o, LiveModel& model, const std::atomic<bool>& stopping,
             std::FILE* err) {
    if (!o.broker) {
      follower_ =
          std::thread([&o, &model, &stopping] { follow_files(o.journals, model, stopping); });
      return true;
    }
    std::string reason;
    broker_ = follow_broker(*o.broker, model, reason);
    if (broker_) return true;
    std::fprintf(err, "korvel-report: %s: %s\n", o.broker->shown().c_str(), reason.c_str());
    return false;
  }

  /// Once `stopping` is set: the polling thread joined, the subscription ended.
  void stop() {
    if (follower_.joinable()) follower_.join();
    broker_.reset();
  }

 private:
  static void follow_files(const std::vector<std::string>& paths, LiveModel& model,
                           const std::atomic<bool>& stopping) {
    std::vector<FileFollower> files;
    for (const std::string& path : paths) files.emplace_back(path, model);
    while (!stopping) {
      bool more = false;
      for (FileFollower& f : files) more |= f.poll();
      if (!more) std::this_thread::sleep_for(kPollInterval);
    }
  }

  std::unique_ptr<MqttFollower> broker_;
  std::thread follower_;
};

/// Serves until a stop signal comes or the server ends by itself; then the
/// source stops and the thread that waited for the signal is joined.
void serve_until_stopped(httplib::Server& server, sigset_t stop_signals,
                         std::atomic<bool>& stopping, RecordSource& source) {
  std::atomic<bool> stopping_by_signal{false};
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    stopping_by_signal = true;
    stopping = true;
    server.stop();
  });
  server.listen_after_bind();
  stopping = true;
  source.stop();
  // The waiter is still in sigwait when the server ended by itself: the signal it waits for.
  if (!stopping_by_signal) ::kill(::getpid(), SIGTERM);
  waiter.join();
}

}  // namespace

int serve_command(const std::vector<std::string>& args, std::FILE* err,
                  const std::string& mqtt_setting) {
  const ServeArgs parsed = parse_serve_args(args, mqtt_setting);
  if (!parsed.options) {
    std::fputs(parsed.usage_error.c_str(), err);
    return 2;
  }
  const ServeOptions& o = *parsed.options;
  const sigset_t stop_signals = block_stop_signals();
  LiveModel model;
  httplib::Server server;
  std::atomic<bool> stopping{false};
  refuse_writes(server);
  add_page_routes(server, model);
  add_event_route(server, model, stopping);
  if (!listen_on(server, o, err)) return 1;
  RecordSource source;
  if (!source.start(o, model, stopping, err)) return 1;
  serve_until_stopped(server, stop_signals, stopping, source);
  return 0;
}

}  // namespace korvel
