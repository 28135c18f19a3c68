// A host name looked up with a time-out: the system's resolver runs on a
// thread of its own, so that a name server that never answers costs the
// line's time-out and no more, and a termination signal is acted on at once.
#pragma once

#include <netdb.h>

#include <memory>
#include <string>

namespace korvel {

struct AddressesFree {
  void operator()(addrinfo* a) const {
    if (a != nullptr) freeaddrinfo(a);
  }
};
using Addresses = std::unique_ptr<addrinfo, AddressesFree>;

/// The resolver: getaddrinfo, or a test's stand-in with its signature.
using Resolver = int (*)(const char* host, const char* service, const addrinfo* hints,
                         addrinfo** found);

enum class LookupEnd { found, failed, timed_out, interrupted };

struct Lookup {
  LookupEnd end = LookupEnd::failed;
  Addresses addresses;  ///< when found
  std::string reason;   ///< when failed: "unknown host", gai_strerror's text
};

/// The stream-socket addresses of host and port, before the CLOCK_MONOTONIC
/// deadline (ms) and before a termination signal is caught.
Lookup look_up(const std::string& host, int port, double deadline_ms,
               Resolver resolve = ::getaddrinfo);

}  // namespace korvel
