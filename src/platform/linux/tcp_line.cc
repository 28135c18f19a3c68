#include "platform/linux/tcp_line.h"

#include <unistd.h>

namespace korvel {

// The kernel still delivers what was written last (CAT off) after the close.
TcpLine::~TcpLine() {
  ::close(stream_.detach());
}

}  // namespace korvel
