// A journal in the JSON form (.jsonl) reads as the same journal in CSV does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/lines.h"
#include "journal/journal_json.h"
#include "report/journal_reader.h"
#include "testing/test_journals.h"

namespace korvel {
namespace {

using testing::hit;
using testing::kHeaderWithIds;
using testing::kRun;
using testing::of_run;
using testing::record_line;
using testing::TempDir;
using testing::write_file;

/// The CSV journal `csv` (with its header) in the JSON form, one object a line.
std::string as_jsonl(const std::string& csv, const std::string& station) {
  std::string out;
  const std::vector<std::string> lines = split_lines(csv);
  // Starting at 1 drops the CSV header, which the JSON form lacks, so each record sits one line
  // earlier there.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // The parse result is dereferenced unchecked, so every line after the header must be a record
    // that parses with the run id columns.
    out += journal_json(*parse_journal_line(lines[i], kJournalColumnsWithRunId), station) + "\n";
  }
  return out;
}

// The ids stay above kTwoRuns because strings at namespace scope in one file are initialised in
// the order they are defined.
const std::string a = "00000000000000aa";
const std::string b = "00000000000000bb";
const std::string kRunB =
    "run,2026-12-24T22:00:01+01:00,1.0.0,COM1=/dev/ttyUSB1,,,,band.dat,3,USB,200,,,,,,,,,\n";
// The two runs interleave, and run b gets a hit after run a has ended, so the records can be
// sorted into runs only by their ids. Run a has one hit and an end, run b two hits and no end.
const std::string kTwoRuns = kHeaderWithIds + of_run(a, kRun) + of_run(b, kRunB) +
                             of_run(b, hit("24T22:00:02", "1296.200", "1296200", 20, 1)) +
                             of_run(a, hit("24T22:00:03", "145.500", "145500", 80, 1)) +
                             of_run(a, record_line("end", "2026-12-24T22:00:04+01:00", "2",
                                                   {{JournalColumn::ended, "esc"}})) +
                             of_run(b, hit("24T22:00:05", "1296.200", "1296200", 30, 2));

TEST(JsonJournalReader, ReadsTheSameRunsHitsAndMomentsAsTheCsvWithTheStation) {
  TempDir dir;
  write_file(dir / "j.csv", kTwoRuns);
  write_file(dir / "j.jsonl", as_jsonl(kTwoRuns, "shack"));
  const Journals csv = read_journals({dir / "j.csv"});
  const Journals json = read_journals({dir / "j.jsonl"});
  EXPECT_TRUE(json.warnings.empty());
  // Fatal on a mismatch, since the loop below indexes json.runs by the CSV's count.
  ASSERT_EQ(json.runs.size(), csv.runs.size());
  EXPECT_EQ(json.hits_read, csv.hits_read);
  for (std::size_t i = 0; i < csv.runs.size(); ++i) {
    const JournalRun& c = csv.runs[i];
    const JournalRun& j = json.runs[i];
    EXPECT_EQ(j.record, c.record);
    EXPECT_EQ(j.station, "shack");
    EXPECT_EQ(c.station, "");
    EXPECT_EQ(j.end.has_value(), c.end.has_value());
    ASSERT_EQ(j.hits.size(), c.hits.size());
    for (std::size_t h = 0; h < c.hits.size(); ++h) {
      EXPECT_EQ(j.hits[h].khz, c.hits[h].khz);
      EXPECT_EQ(j.hits[h].smeter, c.hits[h].smeter);
      EXPECT_EQ(j.hits[h].pass, c.hits[h].pass);
      EXPECT_EQ(j.hits[h].when.utc, c.hits[h].when.utc);
      // Equal although the same record has a different line number in each file, so the order
      // cannot be the raw line number.
      EXPECT_EQ(j.hits[h].order, c.hits[h].order);
    }
    EXPECT_EQ(j.moments.size(), c.moments.size());
  }
  EXPECT_EQ(json.runs[1].source, dir / "j.jsonl" + ":2");  // no header: the run is on line 2
}

TEST(JsonJournalReader, ADamagedLineStopsTheReadingUnlessItIsTheLast) {
  const std::string good = as_jsonl(kTwoRuns, "shack");
  TempDir dir;
  // A cut last line (a power cut) is skipped with a warning.
  write_file(dir / "cut.jsonl", good + R"({"record":"hit","time":"2026-12-)");
  const Journals cut = read_journals({dir / "cut.jsonl"});
  ASSERT_EQ(cut.warnings.size(), 1u);
  EXPECT_NE(cut.warnings[0].find(":7: damaged last line skipped"), std::string::npos)
      << cut.warnings[0];
  // In the middle it is an error with its file and line.
  std::vector<std::string> lines = split_lines(good);
  lines[2] = R"({"record":"hit","pass":[1]})";
  std::string broken;
  for (const std::string& l : lines) broken += l + "\n";
  write_file(dir / "mid.jsonl", broken);
  try {
    read_journals({dir / "mid.jsonl"});
    // Reached only when nothing was thrown; without it a reader that accepts the line would pass
    // the test.
    ADD_FAILURE() << "a damaged record read";
  } catch (const JournalError& e) {
    EXPECT_EQ(std::string(e.what()), dir / "mid.jsonl" + ":3: damaged record (not a whole record)");
  }
}

}  // namespace
}  // namespace korvel
