// The stream setting refused before the screen: a bad address or no audio
// setting, each said without the password.
#include "outputs/stream_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::ScopedEnv;

TEST(StreamOutput, ABadAddressOrNoAudioStopsTheStartWithoutThePassword) {
  struct Case {
    const char* value;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"http://source:secret@radio/k", "korvel: KORVEL_STREAM: not icecast://"},
      {"icecast://source:secret@radio:99999/k", "korvel: KORVEL_STREAM: the port is not"},
      {"icecast://source:secret@radio/k", "korvel: KORVEL_STREAM needs the audio setting"},
  };
  ScopedEnv no_audio("KORVEL_AUDIO", std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ScopedEnv stream("KORVEL_STREAM", c.value);
    OpenOutput out;
    std::string message;
    EXPECT_FALSE(open_stream_output(c.value, out, message));
    EXPECT_TRUE(message.starts_with(c.says)) << message;
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    EXPECT_EQ(out.observer, nullptr);
  }
}

}  // namespace
}  // namespace korvel
