#include "platform/linux/translator.h"

#include <gtest/gtest.h>

#include <string>

#include "cat/smeter_curve.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

using namespace std::string_literals;

// Frames as the program writes them (and testing/wire_bytes.h).
const std::string kSet145010 = "\x14\x50\x10\x00\x01"s;
const std::string kSet1296100 = "\xC9\x61\x00\x00\x01"s;  // C: the 12 of 12xx MHz

TEST(Translator, EachFrameBecomesTheServersCommand) {
  struct Case {
    Dialect dialect;
    bool raw_smeter;
    std::string frame;
    std::string command;
  };
  const Case cases[] = {
      {Dialect::rigctld, true, kSet145010, "+F 145010000\n"},
      {Dialect::rigctld, true, kSet1296100, "+F 1296100000\n"},
      {Dialect::rigctld, true, mode_frame('\x08'), "+M FM 0\n"},
      {Dialect::rigctld, true, mode_frame('\x88'), "+M FMN 0\n"},
      {Dialect::rigctld, true, mode_frame('\x01'), "+M USB 0\n"},
      {Dialect::rigctld, true, mode_frame('\x00'), "+M LSB 0\n"},
      {Dialect::rigctld, true, kSquelchQuery, "+\\get_dcd\n"},
      {Dialect::rigctld, true, kSmeterQuery, "+l RAWSTR\n"},
      {Dialect::rigctld, false, kSmeterQuery, "+l STRENGTH\n"},
      {Dialect::gqrx, false, kSet145010, "F 145010000\n"},
      {Dialect::gqrx, false, mode_frame('\x08'), "M FM 10000\n"},
      {Dialect::gqrx, false, mode_frame('\x88'), "M FM 5000\n"},  // gqrx has no FMN: narrow FM
      {Dialect::gqrx, false, mode_frame('\x01'), "M USB 0\n"},
      {Dialect::gqrx, false, kSquelchQuery, "l STRENGTH\nl SQL\n"},
      {Dialect::gqrx, false, kSmeterQuery, "l STRENGTH\n"},
      // The server owns the radio: CAT on, CAT off and 8E are not forwarded.
      {Dialect::rigctld, true, kCatOn, ""},
      {Dialect::rigctld, true, kCatOff, ""},
      {Dialect::gqrx, false, k8E, ""},
      // Frames the program never sends: CW, an unknown mode or opcode, bad BCD.
      {Dialect::rigctld, true, mode_frame('\x02'), ""},
      {Dialect::rigctld, true, mode_frame('\x33'), ""},
      {Dialect::gqrx, false, "\x01\x02\x03\x04\x55"s, ""},
      {Dialect::rigctld, true, "\x1A\x50\x10\x00\x01"s, ""},
  };
  for (const Case& c : cases) {
    Translator t(c.dialect, c.raw_smeter);
    EXPECT_EQ(t.commands_for(c.frame, 1.0), c.command) << ::testing::PrintToString(c.frame);
    EXPECT_EQ(t.unanswered(), c.command.empty() ? 0u : 1u);
  }
}

// The reply the program reads for a query and the server's whole answer.
std::string reply_to(Dialect d, bool raw, const std::string& query, const std::string& answer) {
  Translator t(d, raw);
  t.commands_for(query, 1.0);
  return t.replies_for(answer, 1.1);
}

TEST(Translator, AnswersBecomeTheRadiosFiveByteReplies) {
  const std::string open(5, '\x80'), closed(5, '\x00');
  struct Case {
    Dialect dialect;
    bool raw_smeter;
    std::string query;
    std::string answer;
    std::string reply;
  };
  const Case cases[] = {
      {Dialect::rigctld, true, kSquelchQuery, "get_dcd:\nDCD: 1\nRPRT 0\n", open},
      {Dialect::rigctld, true, kSquelchQuery, "get_dcd:\r\nDCD: 0\r\nRPRT 0\r\n", closed},
      {Dialect::rigctld, true, kSmeterQuery, "get_level: RAWSTR\n120\nRPRT 0\n",
       std::string(5, 'x')},
      {Dialect::rigctld, true, kSmeterQuery, "get_level: RAWSTR\n300\nRPRT 0\n",
       std::string(5, '\xFF')},
      {Dialect::rigctld, true, kSmeterQuery, "get_level: RAWSTR\n-3\nRPRT 0\n", closed},
      // gqrx: open only when the strength is above the squelch level.
      {Dialect::gqrx, false, kSquelchQuery, "-30.0\n-50.0\n", open},
      {Dialect::gqrx, false, kSquelchQuery, "-60.0\n-50.0\n", closed},
      {Dialect::gqrx, false, kSquelchQuery, "-50.0\n-50.0\n", closed},
      // Errors, and answers that are no number: no reply at all.
      {Dialect::rigctld, true, kSquelchQuery, "get_dcd:\nRPRT -11\n", ""},
      {Dialect::rigctld, true, kSmeterQuery, "get_level: RAWSTR\nRPRT -1\n", ""},
      {Dialect::rigctld, true, kSmeterQuery, "get_level: RAWSTR\nlots\nRPRT 0\n", ""},
      {Dialect::gqrx, false, kSquelchQuery, "RPRT 1\n-50.0\n", ""},
      {Dialect::gqrx, false, kSmeterQuery, "RPRT 1\n", ""},
      {Dialect::gqrx, false, kSmeterQuery, "nan\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reply_to(c.dialect, c.raw_smeter, c.query, c.answer), c.reply)
        << ::testing::PrintToString(c.answer);
  }
}

TEST(Translator, StrengthsReadOnTheProgramsOwnMeterCurve) {
  struct Case {
    Dialect dialect;
    std::string answer;
    int reading;  // what the program shows for the reply
  };
  const Case cases[] = {
      // rigctld: dB over S9 on a straight scale from S0 (-54) to S9+60.
      {Dialect::rigctld, "get_level: STRENGTH\n-54\nRPRT 0\n", 0},
      {Dialect::rigctld, "get_level: STRENGTH\n-70\nRPRT 0\n", 0},
      {Dialect::rigctld, "get_level: STRENGTH\n-20\nRPRT 0\n", 30},  // 34 of 114 dB
      {Dialect::rigctld, "get_level: STRENGTH\n0\nRPRT 0\n", 47},    // S9
      {Dialect::rigctld, "get_level: STRENGTH\n60\nRPRT 0\n", 100},
      {Dialect::rigctld, "get_level: STRENGTH\n75\nRPRT 0\n", 100},
      // gqrx: dBFS on a straight scale from -100 to 0.
      {Dialect::gqrx, "-100.0\n", 0},
      {Dialect::gqrx, "-70.4\n", 30},
      {Dialect::gqrx, "-20.0\n", 80},
      {Dialect::gqrx, "3.0\n", 100},
  };
  for (const Case& c : cases) {
    const std::string reply = reply_to(c.dialect, false, kSmeterQuery, c.answer);
    ASSERT_EQ(reply.size(), 5u) << c.answer;
    EXPECT_EQ(reply, std::string(5, reply[0]));
    EXPECT_EQ(smeter_percent(static_cast<std::uint8_t>(reply[0])), c.reading) << c.answer;
  }
}

TEST(Translator, RepliesComeOnlyWithTheirAnswersInOrder) {
  Translator t(Dialect::rigctld, true);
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
  Translator t(Dialect::gqrx, false);
  t.commands_for(kSquelchQuery, 10.0);
  EXPECT_EQ(t.replies_for("-30.0\n-50.0\n", 10.0 + Translator::kLate + 0.01), "");
  // The next query still pairs with its own answer.
  t.commands_for(kSmeterQuery, 11.0);
  const std::string reply = t.replies_for("-20.0\n", 11.0 + Translator::kLate - 0.01);
  ASSERT_EQ(reply.size(), 5u);
  EXPECT_EQ(smeter_percent(static_cast<std::uint8_t>(reply[0])), 80);
}

TEST(Translator, FramesAreAssembledAsTheRadioDoes) {
  Translator t(Dialect::rigctld, true);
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
  Translator t(Dialect::gqrx, false);
  EXPECT_EQ(t.replies_for("RPRT 0\n-30.0\n", 1.0), "");
  t.commands_for(kSquelchQuery, 2.0);
  EXPECT_EQ(t.replies_for("-30.0\n-50.0\n", 2.1), std::string(5, '\x80'));
}

TEST(Translator, TheModelInRigctldsDumpState) {
  EXPECT_EQ(rigctld_model("dump_state:\n1\n1010\n0\n50000000.000000 53999990.000000\nRPRT 0\n"),
            1010);
  EXPECT_EQ(rigctld_model("dump_state:\n1\n1\n0\nRPRT 0\n"), 1);  // Hamlib's dummy radio
  EXPECT_EQ(rigctld_model("0\n2\n1\n"), 2);                       // without the + form
  EXPECT_EQ(rigctld_model("dump_state:\nRPRT -1\n"), std::nullopt);
  EXPECT_EQ(rigctld_model(""), std::nullopt);
  EXPECT_EQ(rigctld_model("dump_state:\n1\n11111111111111\nRPRT 0\n"), std::nullopt);
  EXPECT_EQ(rigctld_model("dump_state:\n1\n1010.5\nRPRT 0\n"), std::nullopt);
}

}  // namespace
}  // namespace korvel
