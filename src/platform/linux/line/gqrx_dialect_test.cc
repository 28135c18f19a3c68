#include "platform/linux/line/gqrx_dialect.h"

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

Translator gqrx() {
  return Translator(std::make_unique<GqrxDialect>());
}

TEST(GqrxDialect, EachFrameBecomesTheServersCommand) {
  struct Case {
    std::string frame;
    std::string command;
  };
  const Case cases[] = {
      {"\x14\x50\x10\x00\x01"s, "F 145010000\n"},
      {mode_frame('\x08'), "M FM 10000\n"},
      {mode_frame('\x88'), "M FM 5000\n"},  // gqrx has no FMN: narrow FM
      {mode_frame('\x01'), "M USB 0\n"},
      {kSquelchQuery, "l STRENGTH\nl SQL\n"},
      {kSmeterQuery, "l STRENGTH\n"},
      // The receiver is gqrx's: 8E is not forwarded; nor an unknown opcode.
      {k8E, ""},
      {"\x01\x02\x03\x04\x55"s, ""},
  };
  for (const Case& c : cases) {
    Translator t = gqrx();
    EXPECT_EQ(t.commands_for(c.frame, 1.0), c.command) << ::testing::PrintToString(c.frame);
    EXPECT_EQ(t.unanswered(), c.command.empty() ? 0u : 1u);
  }
}

// The reply the program reads for a query and the server's whole answer.
std::string reply_to(const std::string& query, const std::string& answer) {
  Translator t = gqrx();
  t.commands_for(query, 1.0);
  return t.replies_for(answer, 1.1);
}

TEST(GqrxDialect, AnswersBecomeTheRadiosFiveByteReplies) {
  const std::string open(5, '\x80'), closed(5, '\x00');
  struct Case {
    std::string query;
    std::string answer;
    std::string reply;
  };
  const Case cases[] = {
      // Open only when the strength is above the squelch level.
      {kSquelchQuery, "-30.0\n-50.0\n", open},
      {kSquelchQuery, "-60.0\n-50.0\n", closed},
      {kSquelchQuery, "-50.0\n-50.0\n", closed},
      // Errors, and answers that are no number: no reply at all.
      {kSquelchQuery, "RPRT 1\n-50.0\n", ""},
      {kSmeterQuery, "RPRT 1\n", ""},
      {kSmeterQuery, "nan\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reply_to(c.query, c.answer), c.reply) << ::testing::PrintToString(c.answer);
  }
}

TEST(GqrxDialect, StrengthsReadOnTheProgramsOwnMeterCurve) {
  struct Case {
    std::string answer;
    int reading;  // what the program shows for the reply
  };
  // dBFS on a straight scale from -100 to 0.
  const Case cases[] = {{"-100.0\n", 0}, {"-70.4\n", 30}, {"-20.0\n", 80}, {"3.0\n", 100}};
  for (const Case& c : cases) {
    const std::string reply = reply_to(kSmeterQuery, c.answer);
    ASSERT_EQ(reply.size(), 5u) << c.answer;
    EXPECT_EQ(reply, std::string(5, reply[0]));
    EXPECT_EQ(smeter_percent(static_cast<std::uint8_t>(reply[0])), c.reading) << c.answer;
  }
}

}  // namespace
}  // namespace korvel
