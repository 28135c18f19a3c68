// Gzipped bodies: what a browser inflates is the body, byte for byte, and
// smaller; gzip goes only to a client off this machine that takes it.
#include "serve/gzip_body.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <zlib.h>

namespace korvel {
namespace {

std::string inflated(const std::string& packed) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);  // a gzip header, not a bare zlib stream
  // A body has to fit in this 1 MiB; the largest one here is about 51 KB.
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Z_STREAM_END comes only once the checksum and length in the gzip trailer have matched.
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(GzipBody, TheBodyComesBackWholeAndSmaller) {
  std::string svg = "<svg>";
  for (int i = 0; i < 2000; ++i) svg += "<rect x=\"" + std::to_string(i) + "\" width=\"1\"/>";
  svg += "</svg>";
  // The explicit length 2 keeps the NUL and the byte after it; without it the string would stop at
  // the NUL and repeat the empty case.
  for (const std::string& body : {svg, std::string{}, std::string("\0\xff", 2)}) {
    EXPECT_EQ(inflated(gzipped(body)), body);
  }
  EXPECT_LT(gzipped(svg).size(), svg.size() / 4);
}

sockaddr_storage address(const char* text) {
  sockaddr_storage s{};
  // inet_pton() returns 1 only for text of the family asked for, so IPv6 text goes to the else
  // branch. The family set there tells a reader which layout the storage holds.
  if (inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in&>(s).sin_addr) == 1) {
    s.ss_family = AF_INET;
  } else {
    s.ss_family = AF_INET6;
    EXPECT_EQ(inet_pton(AF_INET6, text, &reinterpret_cast<sockaddr_in6&>(s).sin6_addr), 1);
  }
  return s;
}

TEST(GzipBody, OnlyAClientOffThisMachineThatTakesGzipGetsIt) {
  struct Case {
    const char* client;
    const char* accept;
    bool gzip;
  };
  const Case cases[] = {
      {"192.168.1.20", "gzip, deflate, br", true},
      {"192.168.1.20", "GZIP", true},
      {"fd00::7", "br;q=1.0, gzip;q=0.8", true},
      {"192.168.1.20", "*", true},
      {"192.168.1.20", "", false},
      {"192.168.1.20", "br, deflate", false},
      {"192.168.1.20", "gzip;q=0", false},
      {"192.168.1.20", "gzip;q=0.000, *", false},  // refused by name, whatever "*" says
      {"192.168.1.20", "*;q=0", false},
      {"192.168.1.20", "gzipped", false},
      {"127.0.0.1", "gzip, deflate, br", false},  // loopback: plain costs less
      {"::1", "gzip", false},
      {"::ffff:127.0.0.5", "gzip", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.client) + " " + c.accept);
    const sockaddr_storage a = address(c.client);
    EXPECT_EQ(wants_gzip(c.accept, reinterpret_cast<const sockaddr*>(&a)), c.gzip);
  }
  // Without an address loopback cannot be ruled out, so the answer is no even though the header
  // takes gzip.
  EXPECT_FALSE(wants_gzip("gzip", nullptr));
}

}  // namespace
}  // namespace korvel
