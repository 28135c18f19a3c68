#include "serve/event_streams.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "serve/http_reply.h"

namespace korvel {
namespace {

constexpr std::size_t kBlock = 1024;  ///< an event line is some tens of bytes
constexpr int kModelWaitMs = 1000;    ///< the watcher looks at the clock this often
/// Pages reloading fast leave their old streams behind: looked for at a new stream, this often.
constexpr auto kSweepGap = std::chrono::milliseconds(50);

}  // namespace

EventStreams::EventStreams(LiveModel& model, std::chrono::milliseconds gap,
                           std::chrono::seconds keep_alive)
    : model_(model), gap_(gap), keep_alive_(keep_alive), version_(model.version()) {
  watcher_ = std::thread([this] { watch(); });
}

EventStreams::~EventStreams() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  watcher_.join();
}

MHD_Result EventStreams::open(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
  auto* s = new Stream{.owner = this, .connection = c, .fd = info ? info->connect_fd : -1};
  MHD_Response* r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kBlock, &read, s, &release);
  if (r == nullptr) {
    delete s;
    return MHD_NO;
  }
  add_security_headers(r);
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
  bool closing = false;
  {
    std::lock_guard lock(mutex_);
    closing = closing_;
    if (const auto now = std::chrono::steady_clock::now(); now - swept_ >= kSweepGap) {
      end_gone();
      swept_ = now;
    }
    streams_.insert(s);
  }
  const MHD_Result queued = closing ? MHD_NO : MHD_queue_response(c, MHD_HTTP_OK, r);
  MHD_destroy_response(r);  // the connection holds it now; released with it
  return queued;
}

void EventStreams::close(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  closing_ = true;
  wake_all();  // each ends at once: its reader sees closing_
  changed_.notify_all();
  changed_.wait_for(lock, wait, [this] { return streams_.empty(); });
}

std::size_t EventStreams::open_streams() {
  std::lock_guard lock(mutex_);
  return streams_.size();
}

ssize_t EventStreams::read(void* cls, uint64_t, char* buf, size_t max) {
  Stream& s = *static_cast<Stream*>(cls);
  return s.owner->next_line(s, buf, max);
}

void EventStreams::release(void* cls) {
  auto* s = static_cast<Stream*>(cls);
  EventStreams& owner = *s->owner;
  {
    std::lock_guard lock(owner.mutex_);
    owner.streams_.erase(s);
  }
  owner.changed_.notify_all();
  delete s;
}

ssize_t EventStreams::next_line(Stream& s, char* buf, size_t max) {
  std::lock_guard lock(mutex_);
  if (closing_ || s.gone) return MHD_CONTENT_READER_END_OF_STREAM;
  if (s.pending.empty() && s.sent != version_) {
    s.pending = "event: update\ndata: " + std::to_string(version_) + "\n\n";
    s.sent = version_;
    s.beats = beats_;
  } else if (s.pending.empty() && s.beats != beats_) {
    s.pending = ": still here\n\n";
    s.beats = beats_;
  }
  if (s.pending.empty()) {
    // Nothing to say: out of the event loop until wake_all(), under the same lock.
    s.suspended = true;
    MHD_suspend_connection(s.connection);
    return 0;
  }
  const std::size_t n = std::min(max, s.pending.size());
  std::copy_n(s.pending.data(), n, buf);
  s.pending.erase(0, n);
  return static_cast<ssize_t>(n);
}

void EventStreams::watch() {
  uint64_t seen = version_;
  auto last_line = std::chrono::steady_clock::now();
  for (;;) {
    const uint64_t v = model_.wait_change(seen, kModelWaitMs);
    std::unique_lock lock(mutex_);
    if (closing_) return;
    const auto now = std::chrono::steady_clock::now();
    end_gone();
    swept_ = now;
    if (v != seen) {
      seen = v;
      version_ = v;
    } else if (now - last_line >= keep_alive_) {
      ++beats_;
    } else {
      continue;
    }
    last_line = now;
    wake_all();
    // Changes that follow within the gap go out together with the next update.
    if (changed_.wait_for(lock, gap_, [this] { return closing_; })) return;
  }
}

void EventStreams::end_gone() {
  for (Stream* s : streams_) {
    // Suspended, its socket is the library's to close only once resumed: still open here.
    if (!s->suspended || s->fd < 0) continue;
    char byte = 0;
    const ssize_t n = ::recv(s->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) continue;
    s->gone = true;
    s->suspended = false;
    MHD_resume_connection(s->connection);
  }
}

void EventStreams::wake_all() {
  for (Stream* s : streams_) {
    if (!s->suspended) continue;
    s->suspended = false;
    MHD_resume_connection(s->connection);
  }
}

}  // namespace korvel
