// The save record keeps the file name as the operator typed it, CSV-quoted.
#include <gtest/gtest.h>

#include "control/state.h"
#include "journal/journal_record.h"
#include "journal/record_writer.h"
#include "platform/fake/fake_journal.h"
#include "platform/fake/fake_machine.h"
#include "platform/pc.h"
#include "testing/fake_run.h"

namespace korvel {
namespace {

using C = JournalColumn;

TEST(JournalSave, TheSaveRecordKeepsTheFileNameTyped) {
  struct Case {
    const char* typed;
    const char* written;  ///< the field as it stands in the line
  };
  // The four names cover plain text, a comma, quotes (doubled inside a quoted field) and an empty
  // name, which leaves a bare empty field.
  for (const Case& c : {Case{"NIGHT.TXT", ",NIGHT.TXT,"}, Case{"a,b.csv", ",\"a,b.csv\","},
                        Case{"say \"hi\".txt", ",\"say \"\"hi\"\".txt\","}, Case{"", ",,"}}) {
    SCOPED_TRACE(c.typed);
    FakeMachine fm;
    FakeJournal journal(fm);
    power_on(fm);
    reset_program_state();
    RecordWriter observer = testing::writer_of(journal);
    observer.run_start({plan, "FM", 100, 1, "22:00:00", "", 1});
    ScanObserver& as_observer = observer;
    as_observer.saved_to("W", "22:00:00", 3, c.typed);
    // The header, the run record and the save record, so index 2 below is the save.
    ASSERT_EQ(journal.lines().size(), 3u);
    const std::string line = journal.lines()[2];
    const auto r = parse_journal_line(line);
    ASSERT_TRUE(r.has_value()) << line;
    EXPECT_EQ(field(*r, C::record), "save");
    EXPECT_EQ(field(*r, C::action), "W");
    EXPECT_EQ(field(*r, C::pass), "3");
    EXPECT_EQ(field(*r, C::scan_file), c.typed);
    // The offset ends the time field. The five commas here and the one that opens `written` make
    // six, so exactly five empty columns must lie between the time and the file name; reading the
    // fields back by name alone would not show a value that had slipped into one of them.
    EXPECT_NE(line.find(std::string("+01:00,,,,,") + c.written), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace korvel
