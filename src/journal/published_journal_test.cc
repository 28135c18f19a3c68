// The journal's records as a broker gets them: a second journal over a sink
// in the JSON form, beside the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "control/state.h"
#include "journal/journal_json.h"
#include "journal/journal_record.h"
#include "journal/record_writer.h"
#include "platform/console.h"
#include "platform/fake/fake_journal.h"
#include "platform/fake/fake_machine.h"
#include "platform/pc.h"
#include "program/main_sequence.h"
#include "testing/esc_in_pass.h"
#include "testing/fake_link.h"
#include "testing/fake_run.h"

namespace korvel {
namespace {

using testing::esc_in_pass;

using C = JournalColumn;

// Runs the whole program with two journals at once, a CSV file and a sink in the JSON form, so a
// test can hold one against the other. `fm` is declared first because the radio and both journals
// are built on it.
class PublishedJournal : public ::testing::Test {
 protected:
  PublishedJournal() {
    fm.files["test.dat"] = "FM\r\n100\r\n433.5\r\n145.0\r\n145.5\r\n";
    published.json = true;
    published.station_text = "shack";
  }

  // Gives back the program's exit status, or -1 when 3600 s of virtual time pass before `until`
  // has ended the scan.
  int run(std::function<void(FakeMachine&)> until) {
    fm.on_wait = std::move(until);
    fm.set_time_limit(3600);
    testing::FakeRun with;
    with.journal(file).published(published);
    try {
      return run_program(fm, "test.dat/1", with.setup());
    } catch (const FakeMachine::TimeLimit&) {
      return -1;
    }
  }

  std::vector<JournalRecord> file_records() const {
    std::vector<JournalRecord> out;
    const std::vector<std::string> lines = file.lines();
    for (std::size_t i = 1; i < lines.size(); ++i) out.push_back(*parse_journal_line(lines[i]));
    return out;
  }

  FakeMachine fm;
  sim::SimulatedRadio radio{fm, {145.500, 433.500}};
  FakeJournal published{fm};
  FakeJournal file{fm};
};

TEST_F(PublishedJournal, EveryRecordOfTheFileGoesOutOnceAsJsonOfTheSameRun) {
  ASSERT_EQ(run(esc_in_pass(4)), 0);
  const std::vector<JournalRecord> expected = file_records();
  // ESC comes in pass 4, so passes 1 to 3 each log the two open frequencies: 1 + 3 * 2 + 1 = 8.
  ASSERT_GE(expected.size(), 8u);                        // run, six hits or more, end
  ASSERT_EQ(published.records.size(), expected.size());  // no header: one append a record
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string& line = published.records[i];
    ASSERT_TRUE(line.ends_with("}\n")) << line;
    std::string station;
    // The parser gets the object without its line end, hence one character less.
    const auto r = parse_journal_json(line.substr(0, line.size() - 1), &station);
    ASSERT_TRUE(r.has_value()) << line;
    // Compares all columns after parsing, so the different quoting of CSV and JSON plays no part.
    EXPECT_EQ(*r, expected[i]) << line;  // the run id too: one run, one id
    EXPECT_EQ(station, "shack");
  }
  EXPECT_EQ(field(expected.front(), C::run_id), "0000000000000001");
  EXPECT_EQ(field(expected.back(), C::record), "end");
}

TEST_F(PublishedJournal, ANoticeIsShownOnRow24ForTwoSecondsAndTheScanGoesOn) {
  published.notices = {"- MQTT connection lost"};
  double shown_at = -1;
  double gone_at = -1;
  int showings = 0;
  bool on_before = false;
  bool quit = false;
  ASSERT_EQ(run([&](FakeMachine& m) {
              const bool on =
                  screen().text_at(0, 24, 1, 38) == "- MQTT connection lost                ";
              // Counts only the change from absent to present; the text stays up over many waits
              // and would otherwise be counted at each of them.
              if (on && !on_before) {
                ++showings;
                if (shown_at < 0) shown_at = m.now();
              }
              if (!on && on_before && gone_at < 0) gone_at = m.now();
              on_before = on;
              // Thirty passes outlast the two seconds by far, so a second showing of the same
              // notice would be caught.
              if (pass_count == 30 && !quit) {
                m.press(FakeMachine::esc());
                quit = true;
              }
            }),
            0);
  EXPECT_EQ(showings, 1);
  ASSERT_GE(shown_at, 0);
  EXPECT_NEAR(gone_at - shown_at, 2.0, 0.2);
  EXPECT_GE(pass_count, 30);
}

TEST_F(PublishedJournal, NoticesAtEveryStepNeitherPauseTheScanNorHoldTheKeys) {
  // A broker that accepts the client and drops it says so at every reconnect.
  published.notices.assign(1000, "- MQTT connection lost");
  std::vector<double> tunes;
  radio.on_tune = [&](FakeMachine& m, long) { tunes.push_back(m.now()); };
  double esc_at = -1;
  ASSERT_EQ(run([&](FakeMachine& m) {
              // Lets the scan run for 20 s first, then presses ESC while a notice is on row 24,
              // the moment at which a showing that held the keys would delay it.
              if (esc_at < 0 && m.now() > 20 &&
                  screen().text_at(0, 24, 1, 22) == "- MQTT connection lost") {
                m.press(FakeMachine::esc());
                esc_at = m.now();
              }
            }),
            0);
  ASSERT_GT(esc_at, 0);
  EXPECT_LT(fm.now() - esc_at, 0.5);  // served in the next dwell
  ASSERT_GT(tunes.size(), 100u);
  double longest = 0;
  // The longest gap between two tunes bounds every step: a scan that stood still for a notice's
  // two seconds would leave a gap well over 0.5 s.
  for (std::size_t i = 1; i < tunes.size(); ++i)
    longest = std::max(longest, tunes[i] - tunes[i - 1]);
  EXPECT_LT(longest, 0.5) << "a step waited on a notice";
}

TEST_F(PublishedJournal, RecordsTheSinkDroppedAreCountedInItsEndRecordOnly) {
  // Set on the JSON sink alone, so the 7 must turn up in that journal's end record while the
  // file's own count stays 0.
  published.dropped_count = 7;
  ASSERT_EQ(run(esc_in_pass(3)), 0);
  const std::string& last = published.records.back();
  const auto end = parse_journal_json(last.substr(0, last.size() - 1));
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(field(*end, C::record), "end");
  EXPECT_EQ(field(*end, C::lost), "7");
  EXPECT_EQ(field(file_records().back(), C::lost), "0");
}

}  // namespace
}  // namespace korvel
