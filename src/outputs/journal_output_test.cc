// The journal file as a run opens it: a file begun by an earlier version
// keeps its header's columns, so no row ever has more fields than its header.
#include "outputs/journal_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "base/lines.h"
#include "control/state.h"
#include "journal/record_writer.h"
#include "platform/fake/fake_journal.h"
#include "platform/fake/fake_machine.h"
#include "platform/pc.h"
#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::read_whole;
using testing::TempDir;

/// The number of fields of a CSV line without quotes.
std::size_t fields(const std::string& line) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

TEST(JournalOutput, ARunAppendsToAJournalInTheFormItsFileBeganWith) {
  struct Case {
    const char* name;
    std::string begun;    ///< the file's content before the run; "" for a new file
    std::size_t columns;  ///< of every line the run writes
    bool run_id;          ///< the run's records name it
  };
  const std::string without_ids = std::string(journal_header(kJournalColumnsWithoutRunId)) + "\n";
  const std::string with_ids = std::string(journal_header(kJournalColumnsWithRunId)) + "\n";
  for (const Case& c :
       {Case{"new file", "", kJournalColumns, true},
        Case{"begun with run ids", with_ids, kJournalColumnsWithRunId, true},
        Case{"begun without run ids", without_ids, kJournalColumnsWithoutRunId, false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "j.csv";
    if (!c.begun.empty()) std::ofstream(path) << c.begun;
    OpenOutput out;
    std::string message;
    ASSERT_TRUE(open_journal_output(path, out, message)) << message;
    FakeMachine fm;
    FakeJournal host(fm);
    power_on(fm);
    reset_program_state();
    start_time = "22:00:00";
    {
      RecordWriter writer(*out.sink, std::move(out.form), host);
      writer.run_start({plan, "FM", 100, 1, start_time, "", 1});
      Hit hit{145000, 3, "22:00:01", 1};
      hit.name = "Repeater";
      hit.priority = true;
      writer.hit(hit);
      writer.run_end({"esc", 0, "", 1});
    }
    out.sink.reset();
    const std::vector<std::string> lines = split_lines(read_whole(path));
    ASSERT_EQ(lines.size(), 4u);  // the header, the run, the hit, the end
    EXPECT_EQ(lines[0], journal_header(c.columns));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      EXPECT_EQ(fields(lines[i]), c.columns) << lines[i];
      const auto r = parse_journal_line(lines[i], c.columns);
      ASSERT_TRUE(r.has_value()) << lines[i];
      EXPECT_EQ(field(*r, JournalColumn::run_id).size(), c.run_id ? 16u : 0u) << lines[i];
    }
    // Only a journal with the columns keeps the name and the priority mark.
    const bool named = c.columns == kJournalColumns;
    EXPECT_EQ(lines[2].ends_with(",Repeater,1"), named) << lines[2];
  }
}

}  // namespace
}  // namespace korvel
