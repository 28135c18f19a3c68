#include "platform/linux/line/rigctld_dialect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cat/smeter_curve.h"
#include "platform/linux/line/translator.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;
using namespace std::string_literals;

// Frames as the program writes them (and testing/wire_bytes.h).
const std::string kSet145010 = "\x14\x50\x10\x00\x01"s;
const std::string kSet1296100 = "\xC9\x61\x00\x00\x01"s;  // C: the 12 of 12xx MHz

Translator rigctld(bool ft736r) {
  return Translator(std::make_unique<RigctldDialect>(ft736r));
}

TEST(RigctldDialect, EachFrameBecomesTheServersCommand) {
  struct Case {
    bool ft736r;
    std::string frame;
    std::string command;
  };
  const Case cases[] = {
      {true, kSet145010, "+F 145010000\n"},
      {true, kSet1296100, "+F 1296100000\n"},
      {true, mode_frame('\x08'), "+M FM 0\n"},
      {true, mode_frame('\x88'), "+M FMN 0\n"},
      {true, mode_frame('\x01'), "+M USB 0\n"},
      {true, mode_frame('\x00'), "+M LSB 0\n"},
      {true, kSquelchQuery, "+\\get_dcd\n"},
      {true, kSmeterQuery, "+l RAWSTR\n"},
      {false, kSmeterQuery, "+l STRENGTH\n"},
      // The server owns the radio: CAT on and CAT off are not forwarded.
      {true, kCatOn, ""},
      {true, kCatOff, ""},
      // Frames the program never sends: CW, an unknown mode, bad BCD.
      {true, mode_frame('\x02'), ""},
      {true, mode_frame('\x33'), ""},
      {true, "\x1A\x50\x10\x00\x01"s, ""},
  };
  for (const Case& c : cases) {
    Translator t = rigctld(c.ft736r);
    EXPECT_EQ(t.commands_for(c.frame, 1.0), c.command) << ::testing::PrintToString(c.frame);
    EXPECT_EQ(t.unanswered(), c.command.empty() ? 0u : 1u);
  }
}

// The reply the program reads for a query and the server's whole answer.
std::string reply_to(bool ft736r, const std::string& query, const std::string& answer) {
  Translator t = rigctld(ft736r);
  t.commands_for(query, 1.0);
  return t.replies_for(answer, 1.1);
}

TEST(RigctldDialect, AnswersBecomeTheRadiosFiveByteReplies) {
  const std::string open(5, '\x80'), closed(5, '\x00');
  struct Case {
    std::string query;
    std::string answer;
    std::string reply;
  };
  const Case cases[] = {
      {kSquelchQuery, "get_dcd:\nDCD: 1\nRPRT 0\n", open},
      {kSquelchQuery, "get_dcd:\r\nDCD: 0\r\nRPRT 0\r\n", closed},
      {kSmeterQuery, "get_level: RAWSTR\n120\nRPRT 0\n", std::string(5, 'x')},
      {kSmeterQuery, "get_level: RAWSTR\n300\nRPRT 0\n", std::string(5, '\xFF')},
      {kSmeterQuery, "get_level: RAWSTR\n-3\nRPRT 0\n", closed},
      // Errors, and answers that are no number: no reply at all.
      {kSquelchQuery, "get_dcd:\nRPRT -11\n", ""},
      {kSmeterQuery, "get_level: RAWSTR\nRPRT -1\n", ""},
      {kSmeterQuery, "get_level: RAWSTR\nlots\nRPRT 0\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reply_to(true, c.query, c.answer), c.reply) << ::testing::PrintToString(c.answer);
  }
}

TEST(RigctldDialect, StrengthsReadOnTheProgramsOwnMeterCurve) {
  struct Case {
    std::string answer;
    int reading;  // what the program shows for the reply
  };
  // dB over S9 on a straight scale from S0 (-54) to S9+60.
  const Case cases[] = {
      {"get_level: STRENGTH\n-54\nRPRT 0\n", 0},  {"get_level: STRENGTH\n-70\nRPRT 0\n", 0},
      {"get_level: STRENGTH\n-20\nRPRT 0\n", 30},  // 34 of 114 dB
      {"get_level: STRENGTH\n0\nRPRT 0\n", 47},    // S9
      {"get_level: STRENGTH\n60\nRPRT 0\n", 100}, {"get_level: STRENGTH\n75\nRPRT 0\n", 100},
  };
  for (const Case& c : cases) {
    const std::string reply = reply_to(false, kSmeterQuery, c.answer);
    ASSERT_EQ(reply.size(), 5u) << c.answer;
    EXPECT_EQ(reply, std::string(5, reply[0]));
    EXPECT_EQ(smeter_percent(static_cast<std::uint8_t>(reply[0])), c.reading) << c.answer;
  }
}

TEST(RigctldDialect, TheModelInRigctldsDumpState) {
  EXPECT_EQ(rigctld_model("dump_state:\n1\n1010\n0\n50000000.000000 53999990.000000\nRPRT 0\n"),
            1010);
  EXPECT_EQ(rigctld_model("dump_state:\n1\n1\n0\nRPRT 0\n"), 1);  // Hamlib's dummy radio
  EXPECT_EQ(rigctld_model("0\n2\n1\n"), 2);                       // without the + form
  EXPECT_EQ(rigctld_model("dump_state:\nRPRT -1\n"), std::nullopt);
  EXPECT_EQ(rigctld_model(""), std::nullopt);
  EXPECT_EQ(rigctld_model("dump_state:\n1\n11111111111111\nRPRT 0\n"), std::nullopt);
  EXPECT_EQ(rigctld_model("dump_state:\n1\n1010.5\nRPRT 0\n"), std::nullopt);
}

TEST(RigctldDialect, LinesOfAnAnswerNobodyAskedForAreForgotten) {
  Translator t = rigctld(true);
  EXPECT_EQ(t.replies_for("get_dcd:\nDCD: 1\n", 1.0), "");
  t.commands_for(kSquelchQuery, 2.0);
  EXPECT_EQ(t.replies_for("RPRT 0\n", 2.1), "") << "an answer with no value line is no reply";
}

// The opening's answer decides the S-meter query: an FT-736R's raw byte, else STRENGTH.
TEST(RigctldDialect, TheOpeningAnswerIsTakenWholeAndNamesTheRadio) {
  const std::string ft736r = "dump_state:\n1\n1010\n0\nRPRT 0\n";
  const std::string dummy = "dump_state:\n1\n1\n0\nRPRT 0\n";
  const std::string refused = "dump_state:\n1\n1010\n0\nRPRT -1\n";
  const std::string no_model = "dump_state:\nRPRT 0\n";
  struct Case {
    std::string text;  // received so far
    std::size_t taken;
    std::string problem;
    std::string smeter_command;  // asked afterwards
  };
  const Case cases[] = {
      {"", 0, "", "+l STRENGTH\n"},
      {"dump_state:\n1\n1010\n0\nRPRT 0", 0, "", "+l STRENGTH\n"},  // its last line not yet whole
      {ft736r + "stray", ft736r.size(), "", "+l RAWSTR\n"},
      {dummy, dummy.size(), "", "+l STRENGTH\n"},
      {refused, refused.size(), "its answer to \\dump_state names no radio", "+l STRENGTH\n"},
      {no_model, no_model.size(), "its answer to \\dump_state names no radio", "+l STRENGTH\n"},
      // A refusal alone, at once: not a wait for an answer that never comes.
      {"RPRT -1\n", 8, "it refused \\dump_state (RPRT -1)", "+l STRENGTH\n"},
      {"dump_state:\nRPRT -11\r\n", 22, "it refused \\dump_state (RPRT -11)", "+l STRENGTH\n"},
  };
  for (const Case& c : cases) {
    auto dialect = std::make_unique<RigctldDialect>();
    const OpeningAnswer a = dialect->read_opening(c.text);
    EXPECT_EQ(a.taken, c.taken) << c.text;
    EXPECT_EQ(a.problem, c.problem) << c.text;
    Translator t(std::move(dialect));
    EXPECT_EQ(t.commands_for(kSmeterQuery, 1.0), c.smeter_command) << c.text;
  }
}

}  // namespace
}  // namespace korvel
