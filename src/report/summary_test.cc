// The summary of selected hits: its period, its busiest frequencies and hours.
#include "report/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/journal_record.h"
#include "testing/test_journals.h"

namespace korvel {
namespace {

using testing::hit;
using testing::kHeader;
using testing::kRun;
using testing::read_texts;
using testing::TempDir;

TEST(SummaryTest, NamesThePeriodTheBusiestFrequenciesAndHours) {
  TempDir dir;
  std::string j = kHeader + kRun;
  for (int m = 0; m < 5; ++m) {
    j += hit("24T23:1" + std::to_string(m) + ":00", "145.500", "145500", 60 + m, m + 1);
  }
  // Across midnight: the hour after 23 is 00, and the dates follow.
  j += hit("25T00:05:00", "144.800", "144800", 30, 6);
  j += hit("25T00:07:00", "144.800", "144800", 25.5, 7);
  j += hit("25T01:05:00", "433.500", "433500", 12, 8);
  const Journals journals = read_texts(dir, {j});
  Selected s = select_records(journals, {});
  EXPECT_EQ(summary_text(s),
            "Plan:   144.000-146.000 MHz, step 25 kHz, FM, dwell 100 ms\n"
            "Period: 2026-12-24 23:10:00 to 2026-12-25 01:05:00, 1 run, 8 passes\n"
            "Hits:   8 on 3 frequencies\n"
            "\n"
            "Busiest frequencies\n"
            "  MHz        Hits  S-meter  First heard          Last heard\n"
            "  145.500       5   60-64   2026-12-24 23:10:00  2026-12-24 23:14:00\n"
            "  144.800       2   26-30   2026-12-25 00:05:00  2026-12-25 00:07:00\n"
            "  433.500       1   12-12   2026-12-25 01:05:00  2026-12-25 01:05:00\n"
            "\n"
            "Hours of most activity (local time)\n"
            "  23:00-24:00       5 hits\n"
            "  00:00-01:00       2 hits\n"
            "  01:00-02:00       1 hit\n");
}

TEST(SummaryTest, AHoldsRecordsGiveItsReadingsLastTimeAndTimeOnAir) {
  TempDir dir;
  std::string opens = hit("24T23:10:00", "145.500", "145500", 60, 1);
  opens.replace(opens.find(",1,,"), 4, ",1,hold,");
  const auto held = [](const std::string& time, const std::string& smeter,
                       const std::string& action, const std::string& ms) {
    return testing::record_line("hold", "2026-12-24T23:" + time + "+01:00", "1",
                                {{JournalColumn::frequency_mhz, "145.500"},
                                 {JournalColumn::frequency_khz, "145500"},
                                 {JournalColumn::smeter, smeter},
                                 {JournalColumn::action, action},
                                 {JournalColumn::dwell_ms, ms}});
  };
  const Journals journals =
      read_texts(dir, {kHeader + kRun + opens + held("10:07", "40", "reading", "") +
                       held("11:00", "75", "reading", "") + held("11:02", "75", "end", "61500")});
  const std::string text = summary_text(select_records(journals, {}));
  EXPECT_NE(text.find("Hits:   1 on 1 frequency; 61.5 s on air in 1 hold\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("  145.500       1      61.5 s   40-75   2026-12-24 23:10:00  "
                      "2026-12-24 23:11:02\n"),
            std::string::npos)
      << text;
}

// The same hits in the three forms of journal: the summary is the same where no
// name is written, and gains a column of names where there are any.
TEST(SummaryTest, ANameStandsBesideItsFrequencyAndAJournalWithoutNamesReadsAsBefore) {
  using testing::kHeaderWithIds;
  using testing::kHeaderWithNames;
  using testing::named;
  using testing::of_run;
  const std::string id = "00000000000000aa";
  const std::vector<std::string> hits = {hit("24T23:10:00", "145.500", "145500", 60, 1),
                                         hit("24T23:11:00", "145.500", "145500", 64, 2),
                                         hit("25T00:05:00", "144.800", "144800", 30, 3),
                                         hit("25T01:05:00", "433.500", "433500", 12, 4)};
  const std::vector<std::string> names = {"", "Calling", "", "Über-Relais"};
  std::string oldest = kHeader + kRun;
  std::string with_ids = kHeaderWithIds + of_run(id, kRun);
  std::string unnamed = kHeaderWithNames + named(kRun, "", id);
  std::string with_names = kHeaderWithNames + named(kRun, "", id);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    oldest += hits[i];
    with_ids += of_run(id, hits[i]);
    unnamed += named(hits[i], "", id);
    with_names += named(hits[i], names[i], id);
  }
  TempDir dir;
  const auto summary = [&](const std::string& journal) {
    return summary_text(select_records(read_texts(dir, {journal}), {}));
  };
  const std::string before = summary(oldest);
  EXPECT_NE(before.find("  MHz        Hits  S-meter  First heard          Last heard\n"
                        "  145.500       2   60-64   2026-12-24 23:10:00  2026-12-24 23:11:00\n"),
            std::string::npos)
      << before;
  EXPECT_EQ(summary(with_ids), before);
  EXPECT_EQ(summary(unnamed), before);
  // The latest name a frequency was given stands; the column is as wide as the longest name.
  const std::string text = summary(with_names);
  const std::string table = text.substr(text.find("Busiest frequencies\n"));
  EXPECT_EQ(table.substr(0, table.find("\n\n")),
            "Busiest frequencies\n"
            "  MHz       Name         Hits  S-meter  First heard          Last heard\n"
            "  145.500   Calling         2   60-64   2026-12-24 23:10:00  2026-12-24 23:11:00\n"
            "  144.800                   1   30-30   2026-12-25 00:05:00  2026-12-25 00:05:00\n"
            "  433.500   Über-Relais     1   12-12   2026-12-25 01:05:00  2026-12-25 01:05:00");
  EXPECT_EQ(text.substr(0, text.find("Busiest")), before.substr(0, before.find("Busiest")));
}

TEST(SummaryTest, ASingleHitPassAndFrequencyAreCountedInTheSingular) {
  TempDir dir;
  const Journals journals =
      read_texts(dir, {kHeader + kRun + hit("25T00:05:00", "144.800", "144800", 30, 1)});
  const std::string text = summary_text(select_records(journals, {}));
  EXPECT_NE(text.find(", 1 run, 1 pass\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Hits:   1 on 1 frequency\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  00:00-01:00       1 hit\n"), std::string::npos) << text;
}

TEST(SummaryTest, KeepsTheTenBusiestAndTheFiveBusiestHours) {
  TempDir dir;
  std::string j = kHeader + kRun;
  // Frequency i is heard i + 1 times, in hour i % 8.
  for (int i = 0; i < 12; ++i) {
    char mhz[16], khz[16], time[16];
    std::snprintf(mhz, sizeof mhz, "%.3f", 144.0 + 0.025 * i);
    std::snprintf(khz, sizeof khz, "%d", 144000 + 25 * i);
    for (int n = 0; n <= i; ++n) {
      std::snprintf(time, sizeof time, "25T%02d:%02d:00", i % 8, n);
      j += hit(time, mhz, khz, 50, 1);
    }
  }
  const Journals journals = read_texts(dir, {j});
  const std::string text = summary_text(select_records(journals, {}));
  EXPECT_NE(text.find("  144.275      12"), std::string::npos) << text;  // the busiest first
  EXPECT_NE(text.find("  144.050       3"), std::string::npos) << text;  // the tenth
  EXPECT_EQ(text.find("  144.025 "), std::string::npos) << text;         // the eleventh is left out
  // Hours 3 (4 + 12 hits), 2 (3 + 11), 1 (2 + 10), 0 (1 + 9) and 7 (8); not 6 (7).
  const std::string hours = text.substr(text.find("(local time)\n") + 13);
  EXPECT_EQ(hours,
            "  03:00-04:00      16 hits\n"
            "  02:00-03:00      14 hits\n"
            "  01:00-02:00      12 hits\n"
            "  00:00-01:00      10 hits\n"
            "  07:00-08:00       8 hits\n");
}

TEST(SummaryTest, SaysSoWhenNoHitIsSelected) {
  EXPECT_EQ(summary_text(Selected{}), "No hits selected.\n");
}

}  // namespace
}  // namespace korvel
