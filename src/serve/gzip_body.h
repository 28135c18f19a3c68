// The page's bodies gzipped for a client off this machine: the picture's
// SVG shrinks about tenfold in under a millisecond, which a phone on a home
// network gets back many times over; on loopback sending plain costs less.
#pragma once

#include <sys/socket.h>

#include <string>
#include <string_view>

namespace korvel {

/// `body` as a gzip stream (zlib's level 6).
std::string gzipped(std::string_view body);

/// Whether a reply to `client` with this Accept-Encoding goes gzipped: the
/// client takes gzip (not refused with q=0) and is not on loopback.
bool wants_gzip(std::string_view accept_encoding, const sockaddr* client);

}  // namespace korvel
