/*
 * Pins down how setting values are read, with tables that run from the text to the parsed address
 * or to a part of the problem, then the address as notes print it and the choice between
 * environment and default device. The parser tests pass their text in directly; the last test
 * alone changes environment variables, through ScopedEnv objects that end with their block.
 */
#include "platform/linux/line/line_setting.h"

#include <gtest/gtest.h>

#include "platform/linux/line/line_kinds.h"
#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::ScopedEnv;

TEST(LineSetting, ValuesThatNameALine) {
  struct Case {
    const char* value;
    const char* scheme;  // "" for a device path
    // One column serves both: a path kind is checked against address->path, the others against
    // address->host, where an IPv6 address has lost its brackets.
    const char* where;   // the path, or the host
    int port;
  };
  const Case cases[] = {
      {"/dev/ttyUSB0", "", "/dev/ttyUSB0", 0},
      {"ttyUSB0", "", "ttyUSB0", 0},  // a relative path, as before
      {"/dev/serial/by-id/usb-FTDI:port0", "", "/dev/serial/by-id/usb-FTDI:port0", 0},
      {"./com:1", "", "./com:1", 0},
      {"tcp:shack-pi:3001", "tcp", "shack-pi", 3001},
      {"tcp:127.0.0.1:65535", "tcp", "127.0.0.1", 65535},
      {"tcp:[::1]:2000", "tcp", "::1", 2000},
      {"rigctld:localhost", "rigctld", "localhost", 4532},
      {"rigctld:10.0.0.5:4533", "rigctld", "10.0.0.5", 4533},
      {"rigctld:[fe80::1]", "rigctld", "fe80::1", 4532},
      {"gqrx:sdr.local", "gqrx", "sdr.local", 7356},
      {"gqrx:127.0.0.1:7357", "gqrx", "127.0.0.1", 7357},
  };
  for (const Case& c : cases) {
    const ParsedLineSetting p = parse_line_setting(c.value);
    // The assertion stops the test here, since the lines below dereference the optional; the
    // streamed problem tells why the parser refused the value.
    ASSERT_TRUE(p.address) << c.value << ": " << p.problem;
    ASSERT_NE(p.address->kind, nullptr) << c.value;
    EXPECT_EQ(p.address->kind->scheme, c.scheme) << c.value;
    EXPECT_EQ(std::string(c.scheme).empty() ? p.address->path : p.address->host, c.where)
        << c.value;
    EXPECT_EQ(p.address->port, c.port) << c.value;
  }
}

TEST(LineSetting, ValuesThatCannotWorkSayWhy) {
  struct Case {
    const char* value;
    const char* problem;  // a part of the explanation
  };
  // Several rows pin the order of the checks. tcp::3001 has a good port but fails on its empty
  // host first, and 0 and 65536 sit just outside the accepted range on either side.
  const Case cases[] = {
      {"tcp:", "tcp: needs HOST:PORT, as in tcp:"},
      {"tcp:shack-pi", "tcp: the port is missing"},
      {"tcp::3001", "tcp: needs HOST:PORT"},
      {"tcp:shack:0", "the port \"0\" is not 1..65535"},
      {"tcp:shack:65536", "the port \"65536\" is not 1..65535"},
      {"rigctld:host:notaport", "rigctld: the port \"notaport\" is not 1..65535"},
      {"rigctld:host:", "the port \"\" is not"},
      {"rigctld:", "rigctld: the host is missing"},
      {"gqrx:host:12x", "gqrx: the port \"12x\""},
      {"rigctld:::1", "an IPv6 address goes in brackets"},
      {"tcp:[::1:3001", "needs its ]"},
      {"tcp:a b:3001", "is no host name"},
      {"serial:/dev/ttyS0", "unknown kind of line \"serial:\""},
      {"RIGCTLD:localhost", "unknown kind of line"},  // schemes are lower case, as documented
  };
  for (const Case& c : cases) {
    const ParsedLineSetting p = parse_line_setting(c.value);
    EXPECT_FALSE(p.address) << c.value;
    // Looks for a part of the text, so the example at the end of a message can change without
    // touching most rows.
    EXPECT_NE(p.problem.find(c.problem), std::string::npos) << c.value << ": " << p.problem;
  }
}

TEST(LineSetting, AddressesInNotes) {
  EXPECT_EQ(address_text(*parse_line_setting("tcp:127.0.0.1:3001").address), "127.0.0.1 port 3001");
  // The parser took the brackets off and address_text puts them back, because the host holds a
  // colon; 7356 is the default, as no port was given.
  EXPECT_EQ(address_text(*parse_line_setting("gqrx:[::1]").address), "[::1] port 7356");
}

TEST(LineSetting, ValuesComeFromTheEnvironmentElseTheSerialDevices) {
  {
    // The inner block ends these two objects before the later pair sets the same variables, so the
    // defaults are checked with neither variable set.
    ScopedEnv a("KORVEL_COM1", std::nullopt);
    ScopedEnv b("KORVEL_COM2", std::nullopt);
    EXPECT_EQ(line_setting_value(1), "/dev/ttyS0");
    EXPECT_EQ(line_setting_value(2), "/dev/ttyS1");
  }
  ScopedEnv a("KORVEL_COM1", "/dev/ttyUSB0");
  ScopedEnv b("KORVEL_COM2", "/dev/ttyUSB1");
  EXPECT_EQ(line_setting_value(1), "/dev/ttyUSB0");
  EXPECT_EQ(line_setting_value(2), "/dev/ttyUSB1");
  // Port 3 has no setting key. Without that early return it would fall through to /dev/ttyS1, the
  // answer for a port other than 1.
  EXPECT_EQ(line_setting_value(3), "");
}

}  // namespace
}  // namespace korvel
