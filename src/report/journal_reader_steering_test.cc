// Journals of runs with the lockout and hold settings read back.
#include <gtest/gtest.h>

#include "report/journal_reader.h"
#include "testing/test_journals.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// Lockout records add to the run's moments and bring no hit, whether their action is file or key.
// A filled dwell_ms column leaves a hit record a hit. The replacement below sets 3250 between two
// commas that are already there, so the row keeps its count of fields.
TEST(JournalReaderSteering, LockoutRecordsAreMomentsAndAHoldsHitReadsWithItsTimeOnAir) {
  TempDir dir;
  std::string held = hit("24T22:00:25", "145.500", "145500", 80, 2);
  // The hold's time on air stands in the dwell_ms column, which a hit leaves empty otherwise.
  held.replace(held.find(",,145.500"), 2, ",3250,");
  const Journals j = read_texts(dir, {kHeader + kRun +
                                      record_line("lockout", "2026-12-24T22:00:00+01:00", "0",
                                                  {{JournalColumn::frequency_mhz, "145.010"},
                                                   {JournalColumn::frequency_khz, "145010"},
                                                   {JournalColumn::action, "file"}}) +
                                      held +
                                      record_line("lockout", "2026-12-24T22:00:30+01:00", "2",
                                                  {{JournalColumn::frequency_mhz, "145.500"},
                                                   {JournalColumn::frequency_khz, "145500"},
                                                   {JournalColumn::action, "key"}})});
  EXPECT_TRUE(j.warnings.empty());
  ASSERT_EQ(j.runs.size(), 1u);
  ASSERT_EQ(j.runs[0].hits.size(), 1u);
  EXPECT_EQ(j.runs[0].hits[0].khz, 145500);
  // The run record, the lockout of pass 0, the hit and the lockout of pass 2, which makes four
  // moments for one hit.
  EXPECT_EQ(j.runs[0].moments.size(), 4u);
}

// A sound hit follows the lockout that names no frequency. Without it the lockout would be the
// last line of the file, and a damaged last line is skipped with a warning instead of throwing.
TEST(JournalReaderSteering, ALockoutRecordWithoutItsFrequencyIsDamaged) {
  TempDir dir;
  EXPECT_THROW(read_texts(dir, {kHeader + kRun +
                                record_line("lockout", "2026-12-24T22:00:00+01:00", "0",
                                            {{JournalColumn::action, "key"}}) +
                                hit("24T22:00:25", "145.500", "145500", 80, 2)}),
               JournalError);
}

}  // namespace
}  // namespace korvel
