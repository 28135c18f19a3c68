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
using testing::write_file;

/// The summary as korvel-report --summary makes it: the journal read once,
/// each record handed to the tally as it comes.
std::string streamed_summary(const TempDir& dir, const std::string& journal,
                             const Selection& selection = {}) {
  const std::string path = dir / "streamed.csv";
  write_file(path, journal);
  // The tally is declared before the selector, which is given its address, and so outlives it.
  // Clips reach the summary only by this way, as summary_text hands over hits and holds alone.
  SummaryTally tally;
  Selector selector(selection, {&tally});
  const Journals journals = read_journals({path}, selector);
  return tally.text(selector.selected(journals));
}

/// A clip record of 145.500 MHz at 23:MM:SS, `ms` long, "whole" or "cut".
std::string clip(const std::string& time, const std::string& ms, const std::string& action,
                 int pass) {
  // A time of "10:00" gives the stamp 23:10:00 and a file name ending in 23, 10 and 00. The colon
  // is left out by taking characters 0 to 1 and 3 to 4, so the time has to be written as MM:SS.
  return testing::record_line(
      "clip", "2026-12-24T23:" + time + "+01:00", std::to_string(pass),
      {{JournalColumn::frequency_mhz, "145.500"},
       {JournalColumn::frequency_khz, "145500"},
       {JournalColumn::scan_file,
        "2026-12-24/145.5000_23" + time.substr(0, 2) + time.substr(3, 2) + ".opus"},
       {JournalColumn::dwell_ms, ms},
       {JournalColumn::action, action},
       {JournalColumn::message, "peak -6.0 dBFS"}});
}

/// An output record of the setting `key` at 23:MM:SS saying `message`.
std::string output(const std::string& time, const std::string& key, const std::string& message) {
  // The pass is left empty, as these records belong to no pass. The key goes into the action
  // column, which is how a test tells audio notes from those of other outputs.
  return testing::record_line("output", "2026-12-24T23:" + time + "+01:00", "",
                              {{JournalColumn::action, key}, {JournalColumn::message, message}});
}

// Compares the whole text, so a change of any column, blank or heading shows here. The eight hits
// carry the passes 1 to 8, which gives the 8 passes of the period line.
TEST(SummaryTest, NamesThePeriodTheBusiestFrequenciesAndHours) {
  TempDir dir;
  std::string j = kHeader + kRun;
  for (int m = 0; m < 5; ++m) {
    j += hit("24T23:1" + std::to_string(m) + ":00", "145.500", "145500", 60 + m, m + 1);
  }
  // Across midnight: the hour after 23 is 00, and the dates follow.
  j += hit("25T00:05:00", "144.800", "144800", 30, 6);
  // 25.5 is printed without decimals and rounds half to even, so the range reads 26-30. The lower
  // reading comes second, which shows that the minimum follows later hits.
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

// One hit opens the hold, and three hold records follow it. They widen the range from 60 to 40-75
// and move the last time to 23:11:02, but the hit count stays at 1.
TEST(SummaryTest, AHoldsRecordsGiveItsReadingsLastTimeAndTimeOnAir) {
  TempDir dir;
  std::string opens = hit("24T23:10:00", "145.500", "145500", 60, 1);
  // The first ",1,," of the record becomes ",1,hold,": four characters give way to a longer text
  // that fills the empty field. The replace relies on the helper writing that sequence, as find
  // would otherwise give npos and replace would throw.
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
  // Only the end record has a length, 61500 ms, which makes 61.5 s in 1 hold. The two readings
  // leave theirs empty and so add neither time nor a hold.
  const Journals journals =
      read_texts(dir, {kHeader + kRun + opens + held("10:07", "40", "reading", "") +
                       held("11:00", "75", "reading", "") + held("11:02", "75", "end", "61500")});
  const std::string text = summary_text(select_records(journals, {}));
  EXPECT_NE(text.find("Hits:   1 on 1 frequency; 61.5 s on air in 1 hold\n"), std::string::npos)
      << text;
  // With a hold in the selection the table gains its time on air column, between the hits and the
  // readings.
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
  // Each name goes with the hit of the same index. 145.500 is first heard without a name and then
  // as "Calling", and 144.800 never has one, so its row shows blanks. "Über-Relais" has 11
  // characters but 12 bytes in UTF-8, so padding by bytes would put its row out of line.
  const std::vector<std::string> names = {"", "Calling", "", "Über-Relais"};
  std::string oldest = kHeader + kRun;
  std::string with_ids = kHeaderWithIds + of_run(id, kRun);
  std::string unnamed = kHeaderWithNames + named(kRun, "", id);
  std::string with_names = kHeaderWithNames + named(kRun, "", id);
  // Each form gets the same hits in the same order, so a difference between the summaries can come
  // only from the ids or the names.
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
  // Neither the ids nor an empty name column may change the text, so both are held against the
  // whole summary of the oldest form.
  EXPECT_EQ(summary(with_ids), before);
  EXPECT_EQ(summary(unnamed), before);
  // The latest name a frequency was given stands; the column is as wide as the longest name.
  const std::string text = summary(with_names);
  const std::string table = text.substr(text.find("Busiest frequencies\n"));
  // The table ends at the first blank line, which leaves the hours out of the comparison.
  EXPECT_EQ(table.substr(0, table.find("\n\n")),
            "Busiest frequencies\n"
            "  MHz       Name         Hits  S-meter  First heard          Last heard\n"
            "  145.500   Calling         2   60-64   2026-12-24 23:10:00  2026-12-24 23:11:00\n"
            "  144.800                   1   30-30   2026-12-25 00:05:00  2026-12-25 00:05:00\n"
            "  433.500   Über-Relais     1   12-12   2026-12-25 01:05:00  2026-12-25 01:05:00");
  // Names touch the table alone: the plan, period and hits lines before it have to stay as they
  // were.
  EXPECT_EQ(text.substr(0, text.find("Busiest")), before.substr(0, before.find("Busiest")));
}

// One hit is enough to bring all the counted nouns to 1: run, pass, hit and frequency.
TEST(SummaryTest, ASingleHitPassAndFrequencyAreCountedInTheSingular) {
  TempDir dir;
  const Journals journals =
      read_texts(dir, {kHeader + kRun + hit("25T00:05:00", "144.800", "144800", 30, 1)});
  const std::string text = summary_text(select_records(journals, {}));
  EXPECT_NE(text.find(", 1 run, 1 pass\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Hits:   1 on 1 frequency\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  00:00-01:00       1 hit\n"), std::string::npos) << text;
}

// Twelve frequencies over eight hours are more than either list shows, so both limits take effect.
TEST(SummaryTest, KeepsTheTenBusiestAndTheFiveBusiestHours) {
  TempDir dir;
  std::string j = kHeader + kRun;
  // Frequency i is heard i + 1 times, in hour i % 8.
  for (int i = 0; i < 12; ++i) {
    // The MHz and kHz texts are both worked out from i, so they name the same frequency: i = 11
    // gives 144.275 and 144275.
    char mhz[16], khz[16], time[16];
    std::snprintf(mhz, sizeof mhz, "%.3f", 144.0 + 0.025 * i);
    std::snprintf(khz, sizeof khz, "%d", 144000 + 25 * i);
    for (int n = 0; n <= i; ++n) {
      // The minute is n, at most 11, so the hits of one frequency have different times. From i = 8
      // the hours begin again at 0, so the records are not in order of time; the checks below
      // therefore look at counts and not at the period.
      std::snprintf(time, sizeof time, "25T%02d:%02d:00", i % 8, n);
      j += hit(time, mhz, khz, 50, 1);
    }
  }
  const Journals journals = read_texts(dir, {j});
  const std::string text = summary_text(select_records(journals, {}));
  // The count stands in five places after the padded frequency, so six blanks come before a 12 and
  // seven before a 3.
  EXPECT_NE(text.find("  144.275      12"), std::string::npos) << text;  // the busiest first
  EXPECT_NE(text.find("  144.050       3"), std::string::npos) << text;  // the tenth
  EXPECT_EQ(text.find("  144.025 "), std::string::npos) << text;         // the eleventh is left out
  // Hours 3 (4 + 12 hits), 2 (3 + 11), 1 (2 + 10), 0 (1 + 9) and 7 (8); not 6 (7).
  const std::string hours = text.substr(text.find("(local time)\n") + 13);
  // The 13 skipped above is the length of "(local time)" and its line end. What remains is
  // compared to the end of the text, so a sixth hour would fail here.
  EXPECT_EQ(hours,
            "  03:00-04:00      16 hits\n"
            "  02:00-03:00      14 hits\n"
            "  01:00-02:00      12 hits\n"
            "  00:00-01:00      10 hits\n"
            "  07:00-08:00       8 hits\n");
}

/// Five hits of 145.500 MHz, a minute apart from 23:10, passes 1 to 5.
std::string five_hits() {
  std::string j;
  for (int m = 0; m < 5; ++m) {
    j += hit("24T23:1" + std::to_string(m) + ":00", "145.500", "145500", 60, m + 1);
  }
  return j;
}

// The mqtt record says "clip lost" under another setting, and the audio records say something
// else, so neither kind may bring up a clips line. The streamed text also has to equal the one
// made from kept hits.
TEST(SummaryTest, AJournalWithoutClipsReadsAsItAlwaysHasWhenStreamed) {
  TempDir dir;
  // Output records of other kinds, even the audio output's own notes, are no clips.
  const std::string j = kHeader + kRun + five_hits() + output("10:30", "mqtt", "clip lost: x") +
                        output("11:30", "audio", "sound source lost") +
                        output("11:40", "audio", "sound source back");
  const std::string streamed = streamed_summary(dir, j);
  EXPECT_EQ(streamed, summary_text(select_records(read_texts(dir, {j}), {})));
  EXPECT_EQ(streamed,
            "Plan:   144.000-146.000 MHz, step 25 kHz, FM, dwell 100 ms\n"
            "Period: 2026-12-24 23:10:00 to 2026-12-24 23:14:00, 1 run, 5 passes\n"
            "Hits:   5 on 1 frequency\n"
            "\n"
            "Busiest frequencies\n"
            "  MHz        Hits  S-meter  First heard          Last heard\n"
            "  145.500       5   60-60   2026-12-24 23:10:00  2026-12-24 23:14:00\n"
            "\n"
            "Hours of most activity (local time)\n"
            "  23:00-24:00       5 hits\n");
}

// Each case adds its records after the same five hits and expects the plain summary with one line
// more.
TEST(SummaryTest, ClipsAreCountedWithTheirTimeAndThoseCutOrLost) {
  TempDir dir;
  const std::string without = kHeader + kRun + five_hits();
  struct Case {
    std::string name;
    std::string records;  ///< added after the hits
    std::string line;     ///< the summary's clips line
  };
  const std::string lost = "clip lost: no sound from the source then";
  // The lengths are added in milliseconds before they are shown: 4950 + 1050 gives 6.0 s, and
  // 120000 + 2345 gives 122.3 s. A cut clip counts among the 2 as well. The notes of a source lost
  // or back are not lost clips, so the third case has 2 lost and not 4. The last case keeps its
  // line although no clip was written.
  const Case cases[] = {
      {"whole clips", clip("10:00", "4950", "whole", 1) + clip("11:00", "1050", "whole", 2),
       "Clips:  2 with 6.0 s of sound\n"},
      {"one cut at the longest clip",
       clip("10:00", "120000", "cut", 1) + clip("12:00", "2345", "whole", 3),
       "Clips:  2 with 122.3 s of sound, 1 cut\n"},
      {"lost while the sound server was gone",
       output("10:30", "audio", "sound source lost") + output("11:00", "audio", lost) +
           output("12:00", "audio",
                  "clip lost: No space left on device (clips/2026-12-24/x.opus)") +
           output("12:30", "audio", "sound source back") + clip("13:00", "800", "whole", 4),
       "Clips:  1 with 0.8 s of sound; 2 lost\n"},
      {"every clip lost", output("11:00", "audio", lost) + output("12:00", "audio", lost),
       "Clips:  0 with 0.0 s of sound; 2 lost\n"},
  };
  const std::string plain = streamed_summary(dir, without);
  // The line goes right after the hits' line; nothing else changes.
  const std::size_t at = plain.find("\n\nBusiest") + 1;
  // find gives npos when the text is absent, and adding 1 wraps that to 0, so the check compares
  // with npos + 1.
  ASSERT_NE(at, std::string::npos + 1) << plain;
  for (const Case& c : cases) {
    std::string want = plain;
    // The position lies between the line end of the hits and the blank line, so the new line
    // pushes the blank one down.
    want.insert(at, c.line);
    EXPECT_EQ(streamed_summary(dir, without + c.records), want) << c.name;
  }
}

// The selection starts at 23:12:00. The clip of 23:10 and the loss of 23:11 come before it, so
// only the cut clip of 23:13 with its 3000 ms is left and the line names no loss.
TEST(SummaryTest, OnlyTheClipsOfTheSelectedTimeAreCounted) {
  TempDir dir;
  const std::string j = kHeader + kRun + five_hits() + clip("10:00", "1000", "whole", 1) +
                        output("11:00", "audio", "clip lost: no sound from the source then") +
                        clip("13:00", "3000", "cut", 4);
  // The bound is in UTC, taken from a stamp with the same +01:00 offset as the records.
  const int64_t from = parse_journal_time("2026-12-24T23:12:00+01:00")->utc;
  const std::string text = streamed_summary(dir, j, {from, {}, {}});
  EXPECT_NE(text.find("\nClips:  1 with 3.0 s of sound, 1 cut\n\n"), std::string::npos) << text;
}

// An empty length must stop the reading and not count as a clip of 0 ms. The faulty record stands
// between good hits, so the error has to name its place.
TEST(SummaryTest, AClipRecordWithoutItsLengthIsRefused) {
  TempDir dir;
  const std::string j = kHeader + kRun + five_hits() + clip("10:00", "", "whole", 1) + five_hits();
  try {
    streamed_summary(dir, j);
    ADD_FAILURE() << "read without a fault";
  } catch (const JournalError& e) {
    EXPECT_NE(std::string(e.what()).find(":8: damaged record (bad dwell_ms)"), std::string::npos)
        << e.what();
  }
}

// A default selection has neither runs nor hits, so this also shows that the text is made without
// reading a first run.
TEST(SummaryTest, SaysSoWhenNoHitIsSelected) {
  EXPECT_EQ(summary_text(Selected{}), "No hits selected.\n");
}

}  // namespace
}  // namespace korvel
