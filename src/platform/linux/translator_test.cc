#include "platform/linux/translator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cat/smeter_curve.h"
#include "platform/linux/gqrx_dialect.h"
#include "platform/linux/rigctld_dialect.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

using namespace std::string_literals;

// A frame as the program writes it (and testing/wire_bytes.h).
const std::string kSet145010 = "\x14\x50\x10\x00\x01"s;

Translator rigctld() {
  return Translator(std::make_unique<RigctldDialect>(true));
}

Translator gqrx() {
  return Translator(std::make_unique<GqrxDialect>());
}

TEST(Translator, RepliesComeOnlyWithTheirAnswersInOrder) {
  Translator t = rigctld();
  const std::string commands = t.commands_for(kSet145010 + mode_frame('\x08') + kSquelchQuery, 1.0);
  EXPECT_EQ(commands, "+F 145010000\n+M FM 0\n+\\get_dcd\n");
  EXPECT_EQ(t.unanswered(), 3u);
  // The answers in pieces, split inside lines: the reply waits for the last one.
  EXPECT_EQ(t.replies_for("set_freq: 145010000\nRPRT 0\nset_mo", 1.1), "");
  EXPECT_EQ(t.replies_for("de: FM 0\nRPRT 0\nget_dcd:\nDCD: 1\nRP", 1.2), "");
  EXPECT_EQ(t.unanswered(), 1u);
  EXPECT_EQ(t.replies_for("RT 0\n", 1.3), std::string(5, '\x80'));
  EXPECT_EQ(t.unanswered(), 0u);
}

TEST(Translator, AnAnswerLaterThanTheProgramWaitsGivesNoReply) {
  Translator t = gqrx();
  t.commands_for(kSquelchQuery, 10.0);
  EXPECT_EQ(t.replies_for("-30.0\n-50.0\n", 10.0 + Translator::kLate + 0.01), "");
  // The next query still pairs with its own answer.
  t.commands_for(kSmeterQuery, 11.0);
  const std::string reply = t.replies_for("-20.0\n", 11.0 + Translator::kLate - 0.01);
  ASSERT_EQ(reply.size(), 5u);
  EXPECT_EQ(smeter_percent(static_cast<std::uint8_t>(reply[0])), 80);
}

TEST(Translator, FramesAreAssembledAsTheRadioDoes) {
  Translator t = rigctld();
  // A frame in two writes is one frame.
  EXPECT_EQ(t.commands_for("    ", 1.0), "");
  EXPECT_EQ(t.commands_for("\xE7", 1.01), "+\\get_dcd\n");
  // A partial frame left longer than the frame gap is thrown away.
  EXPECT_EQ(t.commands_for("\x14\x50", 2.0), "");
  EXPECT_EQ(t.commands_for(kSmeterQuery, 2.0 + Translator::kFrameGap + 0.05), "+l RAWSTR\n");
  // The CR behind CAT off does not shift the next frame.
  EXPECT_EQ(t.commands_for(kCatOff, 3.0), "");
  EXPECT_EQ(t.commands_for(kSquelchQuery, 3.01), "+\\get_dcd\n");
}

TEST(Translator, TextNobodyAskedForIsIgnored) {
  Translator t = gqrx();
  EXPECT_EQ(t.replies_for("RPRT 0\n-30.0\n", 1.0), "");
  t.commands_for(kSquelchQuery, 2.0);
  EXPECT_EQ(t.replies_for("-30.0\n-50.0\n", 2.1), std::string(5, '\x80'));
}

}  // namespace
}  // namespace korvel
