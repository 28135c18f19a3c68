#include "platform/linux/tcp_line.h"

#include <unistd.h>

namespace korvel {
namespace {

constexpr int kWriteTimeoutMs = 2000;

}  // namespace

// The kernel still delivers what was written last (CAT off) after the close.
TcpLine::~TcpLine() {
  ::close(stream_.detach());
}

int TcpLine::write(std::string_view bytes) {
  return stream_.write(bytes, kWriteTimeoutMs);
}

long TcpLine::waiting() {
  stream_.drain();
  return static_cast<long>(stream_.received().size());
}

std::string TcpLine::take(std::size_t n) {
  stream_.drain();
  return stream_.take(n);
}

}  // namespace korvel
