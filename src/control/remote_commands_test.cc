// The broker's commands read from their messages, and the queue that carries
// them to the scan and their answers back.
#include "control/remote_commands.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

// One payload and what read_command must make of it. A row without a frequency leaves out ten_hz,
// whose default 0 is also what RemoteCommand starts with.
struct ReadCase {
  const char* name;
  std::string payload;
  std::string refused;  ///< "" for a command to carry out
  std::string id;       ///< what is echoed
  std::string command;
  // The digits with the decimals padded to five: "145.0125" becomes 145 and 01250, so 14501250. It
  // stays 0 after "bad mhz", since the value is stored only once the whole text converts.
  int64_t ten_hz = 0;
};

// The refusals depend on the order of checks: id, then name, then extra members, then the
// frequency. Id and name are both read before the first refusal, so a bad id still echoes a good
// command, and an unknown command still echoes a good id. Text that does not parse as an object
// echoes neither.
const ReadCase kReadCases[] = {
    {"skip", R"({"id":"a1","command":"skip"})", "", "a1", "skip"},
    {"pause", R"({"command":"pause","id":"Z_z-9"})", "", "Z_z-9", "pause"},
    {"resume", R"({"id":"r","command":"resume"})", "", "r", "resume"},
    {"lockout_latest", R"({"id":"l","command":"lockout"})", "", "l", "lockout"},
    {"lockout_mhz", R"({"id":"l","command":"lockout","mhz":"145.0125"})", "", "l", "lockout",
     14501250},
    {"hold_mhz_whole", R"({"id":"h","command":"hold","mhz":"433"})", "", "h", "hold", 43300000},
    {"hold_mhz_1200", R"( {"id":"h","command":"hold","mhz":"1296.20001"} )", "", "h", "hold",
     129620001},
    {"longest_id", R"({"id":"0123456789abcdef0123456789abcdef","command":"skip"})", "",
     "0123456789abcdef0123456789abcdef", "skip"},
    // Refused, echoing what could be read.
    {"not_json", R"({"id":"a","command":"skip")", "not JSON", "", ""},
    {"not_an_object", R"(["skip"])", "not JSON", "", ""},
    {"empty", "", "not JSON", "", ""},
    {"bad_utf8", "{\"id\":\"a\",\"command\":\"sk\xff\"}", "not JSON", "", ""},
    {"no_id", R"({"command":"skip"})", "bad id", "", "skip"},
    {"id_too_long", R"({"id":"0123456789abcdef0123456789abcdefX","command":"skip"})", "bad id", "",
     "skip"},
    {"id_bad_character", R"({"id":"a b","command":"pause"})", "bad id", "", "pause"},
    {"id_a_number", R"({"id":7,"command":"pause"})", "bad id", "", "pause"},
    {"unknown_name", R"({"id":"a","command":"reboot"})", "unknown command", "a", ""},
    {"name_in_capitals", R"({"id":"a","command":"SKIP"})", "unknown command", "a", ""},
    {"no_name", R"({"id":"a"})", "unknown command", "a", ""},
    {"extra_field", R"({"id":"a","command":"skip","force":true})", "extra field", "a", "skip"},
    {"mhz_on_pause", R"({"id":"a","command":"pause","mhz":"145.0"})", "extra field", "a", "pause"},
    {"hold_without_mhz", R"({"id":"a","command":"hold"})", "mhz needed", "a", "hold"},
    {"mhz_a_number", R"({"id":"a","command":"hold","mhz":145.0125})", "bad mhz", "a", "hold"},
    {"mhz_finer_than_10_hz", R"({"id":"a","command":"hold","mhz":"145.012501"})", "bad mhz", "a",
     "hold"},
    {"mhz_signed", R"({"id":"a","command":"lockout","mhz":"-145"})", "bad mhz", "a", "lockout"},
    {"mhz_point_only", R"({"id":"a","command":"lockout","mhz":"145."})", "bad mhz", "a", "lockout"},
    {"mhz_exponent", R"({"id":"a","command":"lockout","mhz":"1e2"})", "bad mhz", "a", "lockout"},
};

// Adds nothing to the base class; it ties the rows of kReadCases to the test below, so that each
// row runs and fails on its own.
class ReadCommand : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadCommand, GivesTheCommandOrWhyItIsRefused) {
  const ReadCase& c = GetParam();
  // Not retained, because that flag would replace the reason each row expects.
  const RemoteCommand got = read_command("page", c.payload, false);
  EXPECT_EQ(got.refused, c.refused);
  EXPECT_EQ(got.id, c.id);
  EXPECT_EQ(got.command, c.command);
  EXPECT_EQ(got.ten_hz, c.ten_hz);
  EXPECT_EQ(got.user, "page");
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Payloads, ReadCommand, ::testing::ValuesIn(kReadCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ReadCommand, TheBoundIs256BytesWhateverTheyHold) {
  const std::string head = R"({"id":"a","command":"skip")";
  // Blanks are JSON: the same command padded to the bound reads, one byte past it does not.
  const std::string at_bound = head + std::string(kCommandBytes - head.size() - 1, ' ') + "}";
  // The head is 26 bytes, so 229 blanks and the closing brace make exactly 256. This guards the
  // sum, since a shorter text would pass without touching the bound.
  ASSERT_EQ(at_bound.size(), kCommandBytes);
  EXPECT_EQ(read_command("page", at_bound, false).refused, "");
  // A blank after the closing brace is still valid JSON, so the size alone can refuse this one.
  const RemoteCommand past = read_command("page", at_bound + " ", false);
  EXPECT_EQ(past.refused, "too long");
  // The size is checked before parsing, so there is no id to echo even though the text holds a
  // good one.
  EXPECT_EQ(past.id, "");
}

// The payload is read in full first and the reason is overwritten last, which is why the id and
// command survive the refusal.
TEST(ReadCommand, ARetainedMessageIsRefusedHoweverGood) {
  const RemoteCommand c = read_command("page", R"({"id":"a","command":"pause"})", true);
  EXPECT_EQ(c.refused, "retained");
  // Echoed, so the sender matches the answer.
  EXPECT_EQ(c.id, "a");
  EXPECT_EQ(c.command, "pause");
  // On its own "{" would be "not JSON"; being retained takes precedence over any other reason.
  EXPECT_EQ(read_command("page", "{", true).refused, "retained");
}

// The user is set before the payload is looked at, so the "{}" used here, itself refused for its
// missing id, does not affect the result.
TEST(ReadCommand, TheUserNamesNoLineBreakAndStaysShort) {
  // A journal line is one record: a user's name cannot start another.
  EXPECT_EQ(read_command("pa\nge\r\x7f", "{}", false).user, "pa?ge??");
  // The two bytes of the é are at offsets 63 and 64. A cut at 64 would fall on its second byte, so
  // it moves back to 63 and the whole character goes.
  const std::string long_name = std::string(63, 'u') + "\xc3\xa9" + "tail";  // é across the bound
  EXPECT_EQ(read_command(long_name, "{}", false).user, std::string(63, 'u'));
  // Byte 64 is a plain letter here, so the cut stays at the full 64.
  EXPECT_EQ(read_command(std::string(70, 'v'), "{}", false).user, std::string(64, 'v'));
}

// Whole strings are compared, so the order of the members is fixed too: id, command, result, then
// a reason only for a refusal.
TEST(AnswerJson, EchoesTheIdAndCommandWithTheResult) {
  RemoteCommand c;
  c.id = "x1";
  c.command = "hold";
  EXPECT_EQ(answer_json(c, ""), R"({"id":"x1","command":"hold","result":"done"})");
  EXPECT_EQ(answer_json(c, "not in the plan"),
            R"({"id":"x1","command":"hold","result":"refused","reason":"not in the plan"})");
  // Fields that could not be read are sent as empty strings, not left out.
  EXPECT_EQ(answer_json(RemoteCommand{}, "not JSON"),
            R"({"id":"","command":"","result":"refused","reason":"not JSON"})");
}

TEST(CommandQueue, SixteenWaitMoreAreAnsweredBusyAtOnce) {
  CommandQueue q;
  int scan_wakes = 0, broker_wakes = 0;
  q.set_scan_waker([&] { ++scan_wakes; });
  q.set_broker_waker([&] { ++broker_wakes; });
  for (std::size_t i = 0; i < kCommandQueueLength; ++i) {
    RemoteCommand c;
    c.id = "c" + std::to_string(i);
    EXPECT_TRUE(q.offer(c));
  }
  // One wake for each command queued, with no merging while earlier ones still wait.
  EXPECT_EQ(scan_wakes, static_cast<int>(kCommandQueueLength));
  RemoteCommand extra;
  extra.id = "late";
  extra.command = "skip";
  // offer takes its argument by value, so `extra` is unchanged and can be offered again below.
  EXPECT_FALSE(q.offer(extra));
  EXPECT_EQ(q.refused(), 1);
  // The busy answer is queued inside offer itself, so the broker is woken without the scan taking
  // part.
  EXPECT_EQ(broker_wakes, 1);
  std::vector<std::string> answers = q.take_answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], R"({"id":"late","command":"skip","result":"refused","reason":"busy"})");
  // Oldest first; one taken makes room again.
  EXPECT_EQ(q.take()->id, "c0");
  EXPECT_TRUE(q.offer(extra));
  // The command offered again joined the back, so c1 to c15 come out before it.
  for (std::size_t i = 1; i < kCommandQueueLength; ++i)
    EXPECT_EQ(q.take()->id, "c" + std::to_string(i));
  EXPECT_EQ(q.take()->id, "late");
  EXPECT_FALSE(q.waiting());
  // Taking from an empty queue returns nothing at once instead of waiting.
  EXPECT_FALSE(q.take().has_value());
}

TEST(CommandQueue, AnswersCountTheRefusedAndKeepTheNewestWhileTheBrokerIsAway) {
  CommandQueue q;
  RemoteCommand c;
  c.command = "pause";
  // 67 answers, a0 to a66, for a queue of 64; the odd ones are refusals.
  for (std::size_t i = 0; i < kAnswerQueueLength + 3; ++i) {
    c.id = "a" + std::to_string(i);
    q.answer(c, i % 2 == 0 ? "" : "paused already");
  }
  // 67 / 2 gives the 33 odd numbers. The count includes a1, whose answer has been dropped:
  // refusals are counted apart from the answers kept.
  EXPECT_EQ(q.refused(), static_cast<long>((kAnswerQueueLength + 3) / 2));
  const std::vector<std::string> answers = q.take_answers();
  ASSERT_EQ(answers.size(), kAnswerQueueLength);
  // Each answer past the 64th pushes out the oldest, so a0, a1 and a2 are gone and a3 leads.
  EXPECT_NE(answers.front().find("\"a3\""), std::string::npos) << answers.front();
  EXPECT_NE(answers.back().find("\"a66\""), std::string::npos) << answers.back();
  // Taking the answers also removes them, so none is handed over twice.
  EXPECT_TRUE(q.take_answers().empty());
}

}  // namespace
}  // namespace korvel
