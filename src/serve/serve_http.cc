#include "serve/serve_http.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "base/parse_number.h"
#include "serve/serve_follow.h"
#include "serve/serve_model.h"
#include "serve/serve_mqtt.h"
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

}  // namespace

std::optional<ServeOptions> parse_listen(std::string_view text) {
  ServeOptions o;
  std::string_view port = text;
  if (text.starts_with("[")) {
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    o.host = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    o.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
  }
  const auto p = parse_number<int>(port);
  if (o.host.empty() || !p || *p < 1 || *p > 65535) return std::nullopt;
  o.port = *p;
  return o;
}

bool loopback_host(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

int serve_command(const std::vector<std::string>& args, std::FILE* err) {
  const char* usage =
      "Usage: korvel-report --serve [HOST:]PORT JOURNAL...\n"
      "       korvel-report --serve [HOST:]PORT mqtt://[USER[:PASSWORD]@]HOST[:PORT][/PREFIX]\n";
  if (args.size() < 2) {
    std::fputs(usage, err);
    return 2;
  }
  std::optional<ServeOptions> o = parse_listen(args[0]);
  if (!o) {
    std::fprintf(err, "korvel-report: --serve %s: not [HOST:]PORT with PORT 1..65535\n",
                 args[0].c_str());
    return 2;
  }
  if (args[1].starts_with("mqtt://") || args[1].starts_with("mqtts://")) {
    std::string problem;
    o->broker = parse_mqtt_url(args[1], problem);
    if (!o->broker || args.size() > 2) {
      std::fprintf(err, "korvel-report: --serve: %s\n",
                   o->broker ? "one broker, and no journals beside it" : problem.c_str());
      return 2;
    }
  } else {
    o->journals.assign(args.begin() + 1, args.end());
  }

  // Signals go to the thread that waits for them, never into the server's threads.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, s);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  LiveModel model;
  httplib::Server server;
  std::atomic<bool> stopping{false};
  std::atomic<bool> stopping_by_signal{false};
  // SO_REUSEADDR only: the library's default SO_REUSEPORT would share a port already taken.
  server.set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.method == "GET" || req.method == "HEAD")
      return httplib::Server::HandlerResponse::Unhandled;
    res.status = 405;
    res.set_header("Allow", "GET, HEAD");
    res.set_content("read-only: GET only\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    secure(res);
    res.set_content(kServePage.data(), kServePage.size(), "text/html; charset=utf-8");
  });
  server.Get("/state.json", [&](const httplib::Request& req, httplib::Response& res) {
    secure(res);
    res.set_content(model.state_json(req.get_param_value("station")), "application/json");
  });
  server.Get("/picture.svg", [&](const httplib::Request& req, httplib::Response& res) {
    secure(res);
    res.set_content(model.picture_svg(req.get_param_value("station")), "image/svg+xml");
  });
  server.Get("/events", [&](const httplib::Request&, httplib::Response& res) {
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

  if (!server.bind_to_port(o->host, o->port)) {
    std::fprintf(err,
                 "korvel-report: cannot listen on %s port %d: the port is in use, or the address "
                 "is not one of this machine's\n",
                 o->host.c_str(), o->port);
    return 1;
  }
  if (!loopback_host(o->host)) {
    std::fprintf(err,
                 "korvel-report: warning: serving on %s, not loopback: anyone who can reach "
                 "this machine can read the page\n",
                 o->host.c_str());
  }
  std::fprintf(
      err, "korvel-report: serving http://%s:%d/\n",
      o->host.find(':') != std::string::npos ? ("[" + o->host + "]").c_str() : o->host.c_str(),
      o->port);

  std::unique_ptr<MqttFollower> broker;
  std::thread follower;
  if (o->broker) {
    std::string reason;
    broker = follow_broker(*o->broker, model, reason);
    if (!broker) {
      std::fprintf(err, "korvel-report: %s: %s\n", o->broker->shown().c_str(), reason.c_str());
      return 1;
    }
  } else {
    follower = std::thread([&] {
      std::vector<FileFollower> files;
      for (const std::string& path : o->journals) files.emplace_back(path, model);
      while (!stopping) {
        bool more = false;
        for (FileFollower& f : files) more |= f.poll();
        if (!more) std::this_thread::sleep_for(kPollInterval);
      }
    });
  }
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    stopping_by_signal = true;
    stopping = true;
    server.stop();
  });
  server.listen_after_bind();
  stopping = true;
  if (follower.joinable()) follower.join();
  broker.reset();
  // The waiter is still in sigwait when the server ended by itself: the signal it waits for.
  if (!stopping_by_signal) ::kill(::getpid(), SIGTERM);
  waiter.join();
  return 0;
}

}  // namespace korvel
