// Which Host headers korvel-report --serve answers: the names of this server
// and addresses, never a name of someone else's (DNS rebinding).
#include "serve/host_check.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(HostCheck, OnlyNamesOfThisServerAndAddressesAreAnswered) {
  const HostCheck check("shack.lan", {"pi.example.org", "Radio"});
  const struct Case {
    const char* host;
    bool allowed;
  } cases[] = {
      {"localhost", true},
      {"LOCALHOST:8080", true},
      {"localhost.:8080", true},
      {"shack.lan:8080", true},
      {"pi.example.org", true},
      {"radio:80", true},
      {"127.0.0.1:8080", true},
      {"192.168.1.10:8080", true},
      {"[::1]:8080", true},
      {"[fe80::1]", true},
      {"", true},  // HTTP/1.0 without Host: no browser sends that
      {"evil.example.com:8080", false},
      {"localhost.evil.example.com", false},
      {"pi.example.org.evil", false},
      {"shack.lan:0", false},
      {"shack.lan:65536", false},
      {"shack.lan:", false},
      {"[::1", false},
      {"[::1]x", false},
      {"[not-an-address]:80", false},
      {"127.0.0.1.nip.io", false},
  };
  for (const Case& c : cases) EXPECT_EQ(check.allows(c.host), c.allowed) << c.host;
}

TEST(HostCheck, TheListenAddressAsGivenIsOneOfItsNames) {
  EXPECT_TRUE(HostCheck("0x7f000001", {}).allows("0x7f000001:8080"));
  EXPECT_FALSE(HostCheck("127.0.0.1", {}).allows("shack.lan"));
}

}  // namespace
}  // namespace korvel
