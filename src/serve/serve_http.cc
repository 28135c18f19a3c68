#include "serve/serve_http.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "serve/control_desk.h"
#include "serve/control_token.h"
#include "serve/file_watch.h"
#include "serve/host_check.h"
#include "serve/http_reply.h"
#include "serve/http_server.h"
#include "serve/listen_address.h"
#include "serve/serve_follow.h"
#include "serve/serve_model.h"
#include "serve/serve_mqtt.h"
#include "serve/serve_options.h"

namespace korvel {
namespace {

constexpr int kSpareFiles = 64;  ///< descriptors kept for the journals, the broker and the loop

/// Signals go to the thread that waits for them, never into the server's threads.
sigset_t block_stop_signals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, s);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  return stop_signals;
}

/// The connections the server may hold: as many as the descriptors allow,
/// raised to the hard limit first (a thousand phones need more than 1024).
int connection_limit(int wanted) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 1000;
  if (files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    ::getrlimit(RLIMIT_NOFILE, &files);
  }
  const rlim_t usable =
      files.rlim_cur > rlim_t{kSpareFiles} * 2 ? files.rlim_cur - kSpareFiles : 16;
  return static_cast<int>(std::min<rlim_t>(usable, static_cast<rlim_t>(wanted)));
}

/// A PEM file's text, bounded; nothing when it cannot be read.
std::optional<std::string> pem_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(std::size_t{1} << 20, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad() || in.gcount() <= 0 || !in.eof()) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

/// The listening socket on the address asked for, and where it serves told;
/// -1 (and why, on `err`) when the address cannot be listened on.
int listen_on(const ServeOptions& o, std::FILE* err) {
  std::string reason;
  const std::optional<ListenAddress> a = resolve_listen(o.host, o.port, reason);
  const int fd = a ? listen_socket(*a) : -1;
  if (fd < 0) {
    std::fprintf(err,
                 "korvel-report: cannot listen on %s port %d: the port is in use, or the address "
                 "is not one of this machine's\n",
                 o.host.c_str(), o.port);
    return -1;
  }
  // Loopback or not by the address bound, never by how HOST is spelled.
  if (!loopback_address(reinterpret_cast<const sockaddr&>(a->address))) {
    std::fprintf(err,
                 "korvel-report: warning: serving on %s, not loopback: anyone who can reach "
                 "this machine can read the page\n",
                 o.host.c_str());
    if (o.control && o.tls_cert.empty()) {
      std::fprintf(err,
                   "korvel-report: warning: --control without --tls-cert: the token crosses "
                   "the network readable; serve HTTPS, or behind a reverse proxy that does\n");
    }
  }
  std::fprintf(
      err, "korvel-report: serving %s://%s:%d/\n", o.tls_cert.empty() ? "http" : "https",
      o.host.find(':') != std::string::npos ? ("[" + o.host + "]").c_str() : o.host.c_str(),
      o.port);
  return fd;
}

/// Where the model's records come from: the journals, read on a thread of
/// their own whenever one changes (and every few seconds) until `stopping`,
/// or a broker's subscription.
class RecordSource {
 public:
  /// False (and why, on `err`) when the broker cannot be followed.
  bool start(const ServeOptions& o, LiveModel& model, const std::atomic<bool>& stopping,
             std::FILE* err, ControlDesk* control) {
    if (!o.broker) {
      watch_ = std::make_unique<FileWatch>(o.journals);
      follower_ = std::thread([this, &o, &model, &stopping] {
        follow_files(o.journals, o.clips, model, stopping, *watch_);
      });
      return true;
    }
    if (!o.clips.empty()) model.set_default_clips(model.add_clips_folder(o.clips));
    std::string reason;
    AckHook acks;
    if (control != nullptr) {
      acks = [control](const std::string& station, std::string_view payload) {
        control->ack(station, payload);
      };
    }
    broker_ = follow_broker(*o.broker, model, reason, acks);
    if (broker_ && control != nullptr) {
      control->set_publisher([this](const std::string& topic, const std::string& payload) {
        return broker_->publish(topic, payload);
      });
    }
    if (broker_) return true;
    std::fprintf(err, "korvel-report: %s: %s\n", o.broker->shown().c_str(), reason.c_str());
    return false;
  }

  /// Once `stopping` is set: the polling thread joined, the subscription ended.
  void stop() {
    if (watch_) watch_->wake();
    if (follower_.joinable()) follower_.join();
    broker_.reset();
  }

 private:
  /// `clips`: the clips folder of them all; "" for the one beside each.
  static void follow_files(const std::vector<std::string>& paths, const std::string& clips,
                           LiveModel& model, const std::atomic<bool>& stopping, FileWatch& watch) {
    std::vector<FileFollower> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) {
      files.emplace_back(path, model,
                         model.add_clips_folder(clips.empty() ? clips_beside(path) : clips));
    }
    const std::chrono::milliseconds recheck = recheck_interval(watch.watching());
    while (!stopping) {
      bool more = false;
      for (FileFollower& f : files) more |= f.poll();
      if (!more) watch.wait(recheck);
    }
  }

  std::unique_ptr<MqttFollower> broker_;
  std::unique_ptr<FileWatch> watch_;
  std::thread follower_;
};

/// Serves until a stop signal comes; then the server and the source stop.
void serve_until_stopped(HttpServer& server, sigset_t stop_signals, std::atomic<bool>& stopping,
                         RecordSource& source) {
  int signal = 0;
  sigwait(&stop_signals, &signal);
  stopping = true;
  server.stop();
  source.stop();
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
  // Before any thread starts (the control's among them), so that none takes a stop signal.
  const sigset_t stop_signals = block_stop_signals();
  HttpTls tls;
  if (!o.tls_cert.empty()) {
    const std::optional<std::string> cert = pem_text(o.tls_cert);
    const std::optional<std::string> key = pem_text(o.tls_key);
    if (!cert || !key) {
      std::fprintf(err, "korvel-report: %s: cannot read it\n",
                   (cert ? o.tls_key : o.tls_cert).c_str());
      return 1;
    }
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
      std::fprintf(err,
                   "korvel-report: this libmicrohttpd has no TLS: serve plain HTTP on loopback "
                   "behind a reverse proxy (nginx, caddy) that does\n");
      return 1;
    }
    tls = {*cert, *key};
  }
  LiveModel model;
  if (o.stream) {
    model.set_stream(o.stream->url);
    allow_media_from(o.stream->origin);
  }
  std::unique_ptr<ControlDesk> control;
  if (o.control) {
    std::string problem;
    const std::optional<std::string> token =
        load_control_token(o.control_token_file, std::getenv("KORVEL_CONTROL_TOKEN"), problem);
    if (!token) {
      std::fprintf(err, "korvel-report: --serve --control: %s\n", problem.c_str());
      return 2;
    }
    control = std::make_unique<ControlDesk>(*token, o.broker->prefix, o.broker->user, model);
  }
  HttpLimits limits;
  limits.per_address = o.per_address;
  limits.connections = connection_limit(limits.connections);
  HttpServer server(model, HostCheck(o.host, o.host_names), limits, control.get(), tls);
  const int fd = listen_on(o, err);
  if (fd < 0) return 1;
  if (!server.start(fd)) {
    ::close(fd);
    std::fprintf(err, tls.cert.empty() ? "korvel-report: the HTTP server did not start\n"
                                       : "korvel-report: the HTTPS server did not start: is the "
                                         "key the certificate's, both PEM?\n");
    return 1;
  }
  std::atomic<bool> stopping{false};
  RecordSource source;
  if (!source.start(o, model, stopping, err, control.get())) return 1;
  serve_until_stopped(server, stop_signals, stopping, source);
  return 0;
}

}  // namespace korvel
