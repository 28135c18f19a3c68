/*
 * Runs a blocking resolver call on a detached thread, so that the caller can stop waiting at a
 * deadline or on an interrupt. The two share one Pending through shared_ptr: the thread stores its
 * result under the mutex, then writes to a pipe that the caller polls. After each wait the caller
 * looks for a result first and only then at why the wait ended.
 */
#include "platform/linux/host/name_lookup.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/linux/host/signal_poll.h"

namespace korvel {
namespace {

/// One lookup, shared by the caller and the resolver thread: whichever is last
/// frees it, so a caller that gives up leaves the thread nothing dangling.
struct Pending {
  Pending() = default;
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  ~Pending() {
    if (found != nullptr) freeaddrinfo(found);
    for (const int fd : wake)
      if (fd >= 0) ::close(fd);
  }
  std::mutex mutex;
  bool done = false;
  int code = 0;
  addrinfo* found = nullptr;
  int wake[2] = {-1, -1};  ///< the thread writes a byte when it is done
};

void resolve_on(const std::shared_ptr<Pending>& p, const std::string& host,
                const std::string& service, Resolver resolve) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int code = resolve(host.c_str(), service.c_str(), &hints, &found);
  {
    const std::lock_guard<std::mutex> lock(p->mutex);
    p->code = code;
    p->found = code == 0 ? found : nullptr;
    p->done = true;
  }
  // Sent after done is set, so a caller woken by it finds the result; the byte stays in the pipe
  // if nobody is polling yet.
  const char byte = 1;
  (void)!::write(p->wake[1], &byte, 1);
}

/// Starts the resolver thread with every signal blocked: they stay the main thread's.
bool start_thread(const std::shared_ptr<Pending>& p, const std::string& host, int port,
                  Resolver resolve) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so signals are blocked before it starts; the old
  // mask comes back afterwards, on failure too.
  pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    std::thread(resolve_on, p, host, std::to_string(port), resolve).detach();
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace

Lookup look_up(const std::string& host, int port, double deadline_ms, Resolver resolve) {
  Lookup out;
  auto p = std::make_shared<Pending>();
  if (pipe2(p->wake, O_CLOEXEC | O_NONBLOCK) != 0 || !start_thread(p, host, port, resolve)) {
    out.reason = std::strerror(errno != 0 ? errno : EAGAIN);
    return out;
  }
  for (;;) {
    const PollEnd waited = poll_until(p->wake[0], POLLIN, deadline_ms);
    {
      // Testing done before the wait's outcome means an answer that lands just as the deadline
      // passes is still returned.
      const std::lock_guard<std::mutex> lock(p->mutex);
      if (p->done) {
        const int rc = p->code;
        if (rc == 0) {
          out.end = LookupEnd::found;
          out.addresses.reset(p->found);
          // The result owns the list now; left set, ~Pending would free it a second time.
          p->found = nullptr;
        } else {
          const bool unknown = rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_FAIL;
          out.reason = unknown ? "unknown host" : gai_strerror(rc);
        }
        return out;
      }
    }
    if (waited == PollEnd::interrupted) {
      out.end = LookupEnd::interrupted;
      return out;
    }
    if (waited == PollEnd::timed_out) {
      out.end = LookupEnd::timed_out;
      return out;
    }
  }
}

}  // namespace korvel
