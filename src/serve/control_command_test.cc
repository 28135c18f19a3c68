// The page's commands as posted, the message korvel is sent, and its ack.
#include "serve/control_command.h"

#include <gtest/gtest.h>

#include <set>

namespace korvel {
namespace {

TEST(ControlCommand, EachBodyGivesItsCommandOrWhyItIsRefused) {
  const struct Case {
    std::string body;
    std::string shown;  ///< "station command mhz", or the problem
  } cases[] = {
      {R"({"station":"shack","command":"skip"})", "shack skip "},
      {R"({"station":"shack","command":"pause"})", "shack pause "},
      {R"({"station":"shack","command":"resume"})", "shack resume "},
      {R"({"station":"shack","command":"lockout"})", "shack lockout "},
      {R"({"station":"shack","command":"lockout","mhz":"145.0125"})", "shack lockout 145.0125"},
      {R"({"command":"hold","mhz":"1296.2","station":"shack"})", "shack hold 1296.2"},
      {R"({"station":"shack","command":"hold"})", "hold needs mhz"},
      {R"({"station":"shack","command":"skip","mhz":"145.0125"})",
       "mhz goes with lockout and hold only"},
      {R"({"station":"shack","command":"hold","mhz":"145"})",
       "mhz is not a frequency in MHz such as 145.0125"},
      {R"({"station":"shack","command":"hold","mhz":"145.01255"})", "shack hold 145.01255"},
      {R"({"station":"shack","command":"hold","mhz":"145.012555"})",
       "mhz is not a frequency in MHz such as 145.0125"},
      {R"({"station":"shack","command":"hold","mhz":"-45.0"})",
       "mhz is not a frequency in MHz such as 145.0125"},
      {R"({"station":"shack","command":"hold","mhz":145.0125})",
       "station, command and mhz are strings"},
      {R"({"station":"shack","command":"reboot"})",
       "the command is not skip, lockout, pause, resume or hold"},
      {R"({"station":"shack","command":"SKIP"})",
       "the command is not skip, lockout, pause, resume or hold"},
      {R"({"station":"shack"})", "the command is not skip, lockout, pause, resume or hold"},
      {R"({"station":"shack","command":"skip","id":"x"})",
       "a field that is not station, command or mhz"},
      {R"({"station":"a/b","command":"skip"})", "no station, or one that cannot stand in a topic"},
      {R"({"station":"#","command":"skip"})", "no station, or one that cannot stand in a topic"},
      {R"({"command":"skip"})", "no station, or one that cannot stand in a topic"},
      {R"(["skip"])", "the body is no JSON object"},
      {R"({"station":"shack","command":"skip")", "the body is no JSON object"},
      {"", "the body is no JSON object"},
      {R"({"station":"shack","command":"skip","mhz":")" + std::string(1000, '1') + "\"}",
       "the body is longer than 1024 bytes"},
  };
  for (const Case& c : cases) {
    std::string problem;
    const auto command = parse_page_command(c.body, problem);
    const std::string shown =
        command ? command->station + " " + command->command + " " + command->mhz : problem;
    EXPECT_EQ(shown, c.shown) << c.body;
  }
}

TEST(ControlCommand, TheMessageCarriesTheIdAndTheMhzOnlyWhenGiven) {
  EXPECT_EQ(command_message("0a1b", {"shack", "lockout", "145.0125"}),
            R"({"command":"lockout","id":"0a1b","mhz":"145.0125"})");
  EXPECT_EQ(command_message("0a1b", {"shack", "skip", ""}), R"({"command":"skip","id":"0a1b"})");
}

TEST(ControlCommand, IdsAreSixteenHexDigitsAndNeverRepeat) {
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = new_command_id();
    ASSERT_EQ(id.size(), 16u) << id;
    ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

TEST(ControlCommand, AnAckIsReadOnlyWhenItIsOne) {
  const struct Case {
    std::string payload;
    std::string page;  ///< what the page gets, "" for no ack
  } cases[] = {
      {R"({"id":"7f","command":"skip","result":"done"})",
       R"({"command":"skip","id":"7f","result":"done"})"},
      {R"({"id":"7f","command":"hold","result":"refused","reason":"not in the plan"})",
       R"({"command":"hold","id":"7f","reason":"not in the plan","result":"refused"})"},
      {R"({"id":"7f","command":"skip","result":"maybe"})", ""},
      {R"({"id":"","command":"","result":"refused","reason":"bad JSON"})", ""},
      {R"({"id":7,"command":"skip","result":"done"})", ""},
      {"offline", ""},
      {R"({"id":"7f","result":"done","reason":")" + std::string(2000, 'x') + "\"}", ""},
  };
  for (const Case& c : cases) {
    const auto ack = parse_command_ack(c.payload);
    EXPECT_EQ(ack ? ack_json(*ack) : "", c.page) << c.payload;
  }
}

}  // namespace
}  // namespace korvel
