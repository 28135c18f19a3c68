#include "base/icecast_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/refused_texts.h"

namespace korvel {
namespace {

struct UrlCase {
  const char* text;
  const char* user;
  const char* password;
  const char* host;
  int port;
  const char* mount;
  const char* shown;
  const char* listen;
};

TEST(IcecastUrl, TheFormsOfTheSetting) {
  const std::vector<UrlCase> cases = {
      {"icecast://source:hackme@radio/scanner", "source", "hackme", "radio", 8000, "/scanner",
       "icecast://source@radio:8000/scanner", "http://radio:8000/scanner"},
      {"icecast://source:pw@127.0.0.1:8001/2m/fm.ogg", "source", "pw", "127.0.0.1", 8001,
       "/2m/fm.ogg", "icecast://source@127.0.0.1:8001/2m/fm.ogg",
       "http://127.0.0.1:8001/2m/fm.ogg"},
      // The login ends at the last "@": the password may hold "@", ":" and "/".
      {"icecast://source:p@s:s/w@radio:9000/k", "source", "p@s:s/w", "radio", 9000, "/k",
       "icecast://source@radio:9000/k", "http://radio:9000/k"},
      {"icecast://ham:x@[::1]:8002/k_2-a", "ham", "x", "::1", 8002, "/k_2-a",
       "icecast://ham@[::1]:8002/k_2-a", "http://[::1]:8002/k_2-a"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    const auto url = parse_icecast_url(c.text, problem);
    ASSERT_TRUE(url.has_value()) << problem;
    EXPECT_EQ(url->user, c.user);
    EXPECT_EQ(url->password, c.password);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->mount, c.mount);
    EXPECT_EQ(url->shown(), c.shown);
    EXPECT_EQ(url->listen_url(), c.listen);
  }
}

TEST(IcecastUrl, WhatIsWrongIsSaidWithoutThePassword) {
  const std::vector<testing::RefusedText> cases = {
      {"http://source:secret@radio/k", "not icecast://"},
      {"radio:8000/k", "not icecast://"},
      {"icecast://radio:8000/k", "no login"},
      // A login without its "@": the password would stand where the port does.
      {"icecast://source:secret/k", "no login"},
      {"icecast://source@radio/k", "no password"},
      {"icecast://source:@radio/k", "no password"},
      {"icecast://:secret@radio/k", "a password without a user name"},
      {"icecast://source:secret@/k", "no host"},
      {"icecast://source:secret@radio:0/k", "is not 1..65535"},
      {"icecast://source:secret@radio:65536/k", "is not 1..65535"},
      {"icecast://source:secret@radio:/k", "is not 1..65535"},
      {"icecast://source:secret@radio", "no mount"},
      {"icecast://source:secret@radio/", "no mount"},
      {"icecast://source:secret@radio/a b", "the mount"},
      {"icecast://source:secret@radio/a?x=1", "the mount"},
      {"icecast://source:secret@radio/a//b", "the mount"},
      {"icecast://source:secret@radio/../admin", "the mount"},
      {"icecast://source:secret@radio/a/", "the mount"},
      {"icecast://source:secret@[::1/k", "closing ]"},
  };
  testing::expect_refused_without_secret(parse_icecast_url, cases);
}

}  // namespace
}  // namespace korvel
