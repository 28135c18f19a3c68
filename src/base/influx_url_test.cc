/*
 * Checks parse_influx_url from both sides. Accepted addresses are compared field by field, then
 * turned back into text with shown() and write_path(). Refused ones are paired with a piece of the
 * reason expected for them, and the password in those texts is the word "secret" wherever there is
 * one.
 */
#include "base/influx_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/refused_texts.h"

namespace korvel {
namespace {

// One accepted address and what must come of it. An empty user or password stands for a part the
// text leaves out, and port is 8086 where the text gives none.
struct UrlCase {
  const char* text;
  const char* user;
  const char* password;
  const char* host;
  int port;
  const char* database;
  const char* shown;
};

TEST(InfluxUrl, TheFormsOfTheSetting) {
  const std::vector<UrlCase> cases = {
      {"http://db/korvel", "", "", "db", 8086, "korvel", "http://db:8086/korvel"},
      {"http://127.0.0.1:8087/k_2.night-1", "", "", "127.0.0.1", 8087, "k_2.night-1",
       "http://127.0.0.1:8087/k_2.night-1"},
      {"http://ham:pw@influx.example.org:8086/shack", "ham", "pw", "influx.example.org", 8086,
       "shack", "http://ham@influx.example.org:8086/shack"},
      {"http://ham@db/korvel", "ham", "", "db", 8086, "korvel", "http://ham@db:8086/korvel"},
      // The login ends at the last "@": the password may hold "@", ":" and "/".
      {"http://ham:p@s:s/w@db:9999/korvel", "ham", "p@s:s/w", "db", 9999, "korvel",
       "http://ham@db:9999/korvel"},
      {"http://[::1]:8088/korvel", "", "", "::1", 8088, "korvel", "http://[::1]:8088/korvel"},
  };
  for (const UrlCase& c : cases) {
    // The expectations below are the same lines for every row, so the trace is what tells which
    // address failed.
    SCOPED_TRACE(c.text);
    std::string problem;
    const auto url = parse_influx_url(c.text, problem);
    // This has to be an ASSERT: the lines after it dereference url, which holds nothing after a
    // refusal.
    ASSERT_TRUE(url.has_value()) << problem;
    EXPECT_EQ(url->user, c.user);
    EXPECT_EQ(url->password, c.password);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->database, c.database);
    EXPECT_EQ(url->shown(), c.shown);
    // The database goes into the query unescaped, which is why the refusals below include
    // "a&precision=s": accepted, it would add a parameter of its own.
    EXPECT_EQ(url->write_path(), std::string("/write?db=") + c.database + "&precision=ns");
  }
}

TEST(InfluxUrl, WhatIsWrongIsSaidWithoutThePassword) {
  const std::vector<testing::RefusedText> cases = {
      {"db:8086/korvel", "not http://"},
      {"https://db/korvel", "not http://"},
      {"mqtt://db/korvel", "not http://"},
      {"http://", "no host"},
      {"http://ham:secret@/korvel", "no host"},
      {"http://:secret@db/korvel", "a password without a user name"},
      {"http://db:0/korvel", "is not 1..65535"},
      {"http://db:65536/korvel", "is not 1..65535"},
      {"http://db:/korvel", "is not 1..65535"},
      // A login without its "@": the password would stand where the port does.
      {"http://ham:secret/korvel", "is not 1..65535"},
      {"http://db:8086", "no database"},
      {"http://ham:secret@db:8086/", "no database"},
      {"http://db/a/b", "is not letters, digits"},
      {"http://db/a&precision=s", "is not letters, digits"},
      {"http://db/a%20b", "is not letters, digits"},
      {"http://[::1/korvel", "closing ]"},
      {"http://[::1]x/korvel", "text after the IPv6 address"},
  };
  testing::expect_refused_without_secret(parse_influx_url, cases);
}

}  // namespace
}  // namespace korvel
