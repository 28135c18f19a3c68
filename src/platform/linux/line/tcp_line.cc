#include "platform/linux/line/tcp_line.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cat/cat_frame.h"
#include "platform/errors.h"
#include "platform/linux/host/host_clock.h"

namespace korvel {
namespace {

/// A serial server closing at once may drop what it has not yet written to its
/// port: the last command (CAT off) gets this long to cross before the close.
constexpr int kSettleMs = 50;
constexpr int kFarewellMs = 200;

bool is_query(std::string_view bytes) {
  return bytes.size() == kFrameBytes &&
         (frame_opcode(bytes) == kOpSquelchQuery || frame_opcode(bytes) == kOpSmeterQuery);
}

}  // namespace

void TcpLine::note_reply() {
  if (query_out_ && reply_whole_ms_ < 0 && stream_.read_total() - read_at_query_ >= kFrameBytes) {
    reply_whole_ms_ = now_ms();
  }
}

bool TcpLine::handle_events(short revents) {
  const bool got = StreamLine::handle_events(revents);
  note_reply();
  return got;
}

long TcpLine::waiting() {
  const long n = StreamLine::waiting();
  note_reply();
  return n;
}

std::string TcpLine::take(std::size_t n) {
  std::string out = StreamLine::take(n);
  note_reply();
  return out;
}

int TcpLine::write(std::string_view bytes) {
  if (query_out_) {
    stream_.drain();
    note_reply();
    const double whole = reply_whole_ms_ >= 0 ? reply_whole_ms_ : now_ms();
    // The late reply is on its way: it must not pass for the next query's.
    if (whole - query_sent_ms_ > kReplyTimeoutMs)
      stream_.discard_until_quiet(kGuardMs, kGuardMostMs);
    query_out_ = false;
  }
  if (is_query(bytes)) {
    stream_.drain();
    stream_.drop(stream_.received().size());  // a reply begun before the query is no reply to it
    query_out_ = true;
    query_sent_ms_ = now_ms();
    read_at_query_ = stream_.read_total();
    reply_whole_ms_ = -1;
  }
  return StreamLine::write(bytes);
}

TcpLine::~TcpLine() {
  const bool hung_up = stream_.hung_up();
  // Everything written has reached the server (acknowledged), then a moment
  // for it to pass the bytes on, then our end, and its end in return.
  if (!hung_up) stream_.wait_sent();
  const int fd = stream_.detach();
  forget_serial_line(fd);
  if (!hung_up) {
    poll(nullptr, 0, kSettleMs);
    shutdown(fd, SHUT_WR);
    const double farewell = now_ms() + kFarewellMs;
    char buf[256];
    for (double left = kFarewellMs; left > 0; left = farewell - now_ms()) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left) + 1) <= 0 || read(fd, buf, sizeof buf) <= 0) break;
    }
  }
  ::close(fd);
}

int open_tcp_line(const LineRequest& r, std::unique_ptr<Line>& line) {
  const int fd = connect_server(r);
  if (fd < 0) return kDeviceUnavailable;
  line = std::make_unique<TcpLine>(
      fd, r.note_head() + address_text(r.address) + " closed the connection");
  return 0;
}

}  // namespace korvel
