/*
 * Decides whether a reply is compressed, and does the compressing. wants_gzip() turns away an
 * unknown or loopback client first, then walks the comma-separated elements of the lowercased
 * header and asks admits_gzip() about those that name gzip or "*". gzipped() packs a whole body in
 * one deflate call and keeps no state between calls. Neither calls the other, so the choice is the
 * caller's to apply.
 */
#include "serve/gzip_body.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

#include "serve/listen_address.h"

namespace korvel {
namespace {

constexpr int kLevel = 6;             ///< zlib's default: under a millisecond for the picture
constexpr int kGzipWindow = 15 + 16;  ///< the largest window, with a gzip header

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower() is undefined for a negative char, hence the unsigned parameter.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

/// Whether one element of Accept-Encoding ("gzip", "gzip;q=0.5", "*") admits gzip.
bool admits_gzip(std::string_view element) {
  const std::size_t semi = element.find(';');
  const std::string_view coding = trimmed(element.substr(0, semi));
  if (coding != "gzip" && coding != "x-gzip" && coding != "*") return false;
  if (semi == std::string_view::npos) return true;
  std::string_view q = trimmed(element.substr(semi + 1));
  if (!q.starts_with("q=")) return true;
  q.remove_prefix(2);
  // A digit other than 0 admits: in "0.5" the 5 is found, in "1" the 1.
  return q.find_first_not_of("0.") != std::string_view::npos;  // "0", "0.0", "0.000" refuse
}

}  // namespace

std::string gzipped(std::string_view body) {
  z_stream z{};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // Asked after the init, deflateBound() counts the gzip header and trailer too, which gives the
  // single Z_FINISH call room to end the stream.
  std::string out(deflateBound(&z, body.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // An empty string means failure: even an empty body packs to a header and trailer.
  return done == Z_STREAM_END ? out : std::string{};
}

bool wants_gzip(std::string_view accept_encoding, const sockaddr* client) {
  if (client == nullptr || loopback_address(*client)) return false;
  // Held in a named string because rest and the views cut from it point into it.
  const std::string accepted = lower(accept_encoding);
  std::string_view rest = accepted;
  bool gzip = false;
  bool named = false;  // "gzip" itself decides over "*"
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view element = rest.substr(0, comma);
    const std::string_view coding = trimmed(element.substr(0, element.find(';')));
    // With "*, gzip;q=0" the star sets true and the named element then overwrites it with false;
    // in the other order, named keeps the star out.
    if (coding == "gzip" || coding == "x-gzip") {
      gzip = admits_gzip(element);
      named = true;
    } else if (coding == "*" && !named) {
      gzip = admits_gzip(element);
    }
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return gzip;
}

}  // namespace korvel
