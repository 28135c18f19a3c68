#include "platform/linux/line/translator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cat/smeter_curve.h"
#include "platform/linux/line/gqrx_dialect.h"
#include "platform/linux/line/rigctld_dialect.h"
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

// A stray line cut short while nothing is asked: its rest, arriving after the
// next command, is not that command's answer.
TEST(Translator, TheRestOfAStrayLineIsNoAnswer) {
  Translator t = gqrx();
  EXPECT_EQ(t.replies_for("-30.0\n-1", 1.0), "");
  t.commands_for(kSquelchQuery, 2.0);
  EXPECT_EQ(t.replies_for("0.0\n-60.0\n-50.0\n", 2.1), std::string(5, '\0'));
}

// A server talking without end: every buffer stays capped, each piece of garbage
// is a no-reply for the command it would answer, and the next one pairs again.
TEST(Translator, AFloodingServerIsHeldToItsCaps) {
  const std::string long_line = std::string(kLongestAnswerLine + 1, '7') + "\n";
  struct Case {
    const char* what;
    bool rigctld;
    std::string chunk;    // sent 2000 times
    std::string answer;   // then the answer to the next query
    std::size_t garbage;  // no-replies it makes at the least
  };
  const std::string open(5, '\x80');
  const Case cases[] = {
      {"rigctld, no newline", true, std::string(5000, 'x'), "\nget_dcd:\nDCD: 1\nRPRT 0\n", 0},
      {"rigctld, lines without RPRT", true, "DCD: 1\n", "get_dcd:\nDCD: 1\nRPRT 0\n", 200},
      {"rigctld, over-long lines", true, long_line, "get_dcd:\nDCD: 1\nRPRT 0\n", 2000},
      {"gqrx, no newline", false, std::string(5000, '5'), "\n-20.0\n-50.0\n", 0},
      {"gqrx, over-long lines", false, long_line, "-20.0\n-50.0\n", 1000},
  };
  for (const Case& c : cases) {
    Translator t = c.rigctld ? rigctld() : gqrx();
    double now = 1.0;
    t.commands_for(kSquelchQuery, now);
    for (int i = 0; i < 2000; ++i) {
      EXPECT_EQ(t.replies_for(c.chunk, now), "") << c.what;
      if (t.unanswered() == 0) t.commands_for(kSquelchQuery, now);  // garbage answered it
      ASSERT_LE(t.held(), kLongestAnswerLine) << c.what;
    }
    now += 1.0;  // the query timed out: the next one pairs afresh
    t.commands_for(kSquelchQuery, now);
    EXPECT_GE(t.garbage(), c.garbage) << c.what;
    EXPECT_EQ(t.replies_for(c.answer, now + 0.1), open) << c.what;
    EXPECT_EQ(t.unanswered(), 0u) << c.what;
  }
}

// One answer the server never sends shifts nothing past the next time-out.
TEST(Translator, AnswersPairAgainAfterATimeOut) {
  {
    Translator t = gqrx();
    t.commands_for(kSquelchQuery, 1.0);
    EXPECT_EQ(t.replies_for("-30.0\n", 1.1), "");  // its second answer never comes
    t.commands_for(kSquelchQuery, 2.0);
    EXPECT_EQ(t.replies_for("-20.0\n-50.0\n", 2.1), std::string(5, '\x80'));
    t.commands_for(kSquelchQuery, 3.0);
    EXPECT_EQ(t.replies_for("-60.0\n-50.0\n", 3.1), std::string(5, '\0'));
  }
  {
    Translator t = rigctld();
    t.commands_for(kSquelchQuery, 1.0);  // never answered
    t.commands_for(kSquelchQuery, 2.0);
    EXPECT_EQ(t.replies_for("get_dcd:\nDCD: 1\nRPRT 0\n", 2.1), std::string(5, '\x80'));
  }
}

// rigctld's + answers name their command: an answer missing, or one to a
// command given up, cannot shift the pairing even before a time-out.
TEST(Translator, RigctldsAnswersPairByTheCommandTheyName) {
  Translator t = rigctld();
  t.commands_for(kSet145010 + kSquelchQuery, 1.0);
  EXPECT_EQ(t.replies_for("get_dcd:\nDCD: 1\nRPRT 0\n", 1.1), std::string(5, '\x80'))
      << "the set-frequency answer never came";
  EXPECT_EQ(t.unanswered(), 0u);
  t.commands_for(kSquelchQuery, 3.0);
  EXPECT_EQ(t.replies_for("set_freq: 145010000\nRPRT 0\n", 3.1), "") << "a stale answer";
  EXPECT_EQ(t.replies_for("get_dcd:\nDCD: 0\nRPRT 0\n", 3.2), std::string(5, '\0'));
}

// Junk between rigctld's answers is garbage, counted, and takes no command's
// place: the answer that names the command still pairs with it.
TEST(Translator, ARigctldAnswerIsFoundAmidJunk) {
  Translator t = rigctld();
  t.commands_for(kSquelchQuery, 1.0);
  std::string junk;
  for (int i = 0; i < 20; ++i) junk += "flood: 1\n";
  EXPECT_EQ(t.replies_for(junk + "flood: 1\nget_dcd:\nDCD: 1\nRPRT 0\n", 1.1),
            std::string(5, '\x80'));
  EXPECT_GE(t.garbage(), 2u);
  EXPECT_EQ(t.unanswered(), 0u);
}

}  // namespace
}  // namespace korvel
