// The control token: where it may come from, which files are refused, and the
// header that carries it.
#include "serve/control_token.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "testing/real_test_support.h"

namespace korvel {
namespace {

constexpr const char* kToken = "Zq3-xv_9.Lm~Pt+r/W2=";

TEST(ControlToken, AFileOnlyItsOwnerCanReadGivesItsFirstLine) {
  const struct Case {
    const char* text;
    mode_t mode;
    const char* token;    ///< "" when refused
    const char* problem;  ///< the end of the refusal
  } cases[] = {
      {"Zq3-xv_9.Lm~Pt+r/W2=\n", 0600, kToken, ""},
      {"  Zq3-xv_9.Lm~Pt+r/W2=\r\n# the shack's page\n", 0400, kToken, ""},
      {"Zq3-xv_9.Lm~Pt+r/W2=", 0640, "", ": its group or others may read it: chmod 600 "},
      {"Zq3-xv_9.Lm~Pt+r/W2=", 0604, "", ": its group or others may read it: chmod 600 "},
      {"Zq3-xv_9.Lm~Pt+r/W2=", 0620, "", ": its group or others may read it: chmod 600 "},
      {"short-token\n", 0600, "",
       ": the token is not 16 to 256 characters of letters, digits and -._~+/="},
      {"Zq3-xv_9 Lm~Pt+r/W2=\n", 0600, "",
       ": the token is not 16 to 256 characters of letters, digits and -._~+/="},
      {"\n", 0600, "", ": the token is not 16 to 256 characters of letters, digits and -._~+/="},
  };
  testing::TempDir dir;
  const std::string path = dir / "token";
  for (const Case& c : cases) {
    std::remove(path.c_str());
    std::ofstream(path) << c.text;
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    std::string problem;
    const auto token = load_control_token(path, "from-the-environment-0123", problem);
    EXPECT_EQ(token.value_or(""), c.token) << c.text << " mode " << std::oct << c.mode;
    if (*c.token == '\0') {
      EXPECT_TRUE(problem.starts_with(path)) << problem;
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
      EXPECT_EQ(problem.find("Zq3"), std::string::npos) << "a refusal repeats the token";
    }
  }
}

TEST(ControlToken, ANameThatIsNoFileIsRefused) {
  testing::TempDir dir;
  for (const std::string& path : {dir / "missing", dir.path()}) {
    std::string problem;
    EXPECT_FALSE(load_control_token(path, kToken, problem)) << path;
    EXPECT_EQ(problem, path + ": cannot read it as a file");
  }
}

TEST(ControlToken, WithoutAFileTheEnvironmentGivesIt) {
  std::string problem;
  EXPECT_EQ(load_control_token("", " Zq3-xv_9.Lm~Pt+r/W2=\n", problem).value_or(""), kToken);
  EXPECT_FALSE(load_control_token("", "", problem));
  EXPECT_EQ(problem,
            "KORVEL_CONTROL_TOKEN: the token is not 16 to 256 characters of letters, digits and "
            "-._~+/=");
  EXPECT_FALSE(load_control_token("", nullptr, problem));
  EXPECT_EQ(problem,
            "a token is needed: --control-token-file FILE, or KORVEL_CONTROL_TOKEN in the "
            "environment");
  EXPECT_TRUE(load_control_token("", std::string(256, 'a').c_str(), problem));
  EXPECT_FALSE(load_control_token("", std::string(257, 'a').c_str(), problem));
}

TEST(ControlToken, OnlyBearerAndTheWholeTokenMatch) {
  const std::string token = kToken;
  const struct Case {
    std::string header;
    bool matches;
  } cases[] = {
      {"Bearer " + token, true},
      {"Bearer " + token + "x", false},
      {"Bearer " + token.substr(0, token.size() - 1), false},
      {"Bearer " + token.substr(0, token.size() - 1) + "X", false},  // the last byte differs
      {"X" + token.substr(1), false},
      {"bearer " + token, false},
      {"Basic " + token, false},
      {"Bearer  " + token, false},
      {token, false},
      {"", false},
      {"Bearer ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(bearer_matches(c.header, token), c.matches) << c.header;
  EXPECT_FALSE(bearer_matches("Bearer ", "")) << "an empty token lets nobody in";
}

}  // namespace
}  // namespace korvel
