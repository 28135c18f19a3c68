// The address korvel-report --serve binds: looked up once, and loopback or
// not by the address found, whatever HOST's spelling.
#include "serve/listen_address.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace korvel {
namespace {

TEST(ListenAddress, LoopbackFollowsTheAddressLookedUpNotItsSpelling) {
  const struct Case {
    const char* host;
    const char* numeric;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1", true},
      {"127.45.6.7", "127.45.6.7", true},
      {"0x7f000001", "127.0.0.1", true},  // inet_aton's hexadecimal form
      {"2130706433", "127.0.0.1", true},  // and its one number
      {"localhost", nullptr, true},       // 127.0.0.1 or ::1, as /etc/hosts has it
      {"::1", "::1", true},
      {"::ffff:127.0.0.2", "::ffff:127.0.0.2", true},
      {"0.0.0.0", "0.0.0.0", false},
      {"::", "::", false},
      {"192.168.1.10", "192.168.1.10", false},
      {"128.0.0.1", "128.0.0.1", false},
  };
  for (const Case& c : cases) {
    std::string reason;
    const auto a = resolve_listen(c.host, 8080, reason);
    // Stops the test here on a failed lookup, since `a` is dereferenced next.
    ASSERT_TRUE(a) << c.host << ": " << reason;
    const auto& address = reinterpret_cast<const sockaddr&>(a->address);
    EXPECT_EQ(loopback_address(address), c.loopback) << c.host;
    // "localhost" has no fixed numeric form, so only its verdict is checked.
    if (c.numeric != nullptr) {
      EXPECT_EQ(numeric_host(address), c.numeric) << c.host;
    }
  }
}

TEST(ListenAddress, ANameThatIsNoAddressIsRefusedWithAReason) {
  std::string reason;
  // The .invalid domain is reserved and never resolves.
  EXPECT_FALSE(resolve_listen("no such host.invalid", 8080, reason));
  EXPECT_FALSE(reason.empty());
}

TEST(ListenAddress, APortTakenIsNotSharedWithAnotherServer) {
  std::string reason;
  // Port 0 lets the kernel pick a free port, so the test cannot clash with a running server.
  const auto a = resolve_listen("127.0.0.1", 0, reason);
  ASSERT_TRUE(a) << reason;
  const int first = listen_socket(*a);
  ASSERT_GE(first, 0);
  // The port picked is known only after bind, so it is read back from the socket.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ASSERT_EQ(::getsockname(first, reinterpret_cast<sockaddr*>(&bound), &length), 0);
  ListenAddress same{bound, length};
  // The first socket must still be listening here, or the second bind would succeed.
  EXPECT_EQ(listen_socket(same), -1);
  EXPECT_EQ(errno, EADDRINUSE);
  ::close(first);
}

}  // namespace
}  // namespace korvel
