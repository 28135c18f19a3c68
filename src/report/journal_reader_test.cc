// Journals read back: the moments, runs and hits they hold, and every way a
// line can be unsound.
#include "report/journal_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_journals.h"

namespace korvel {
namespace {

using testing::hit;
using testing::kHeader;
using testing::kHeaderWithIds;
using testing::kRun;
using testing::of_run;
using testing::read_texts;
using testing::record_line;
using testing::TempDir;
using testing::write_file;

TEST(JournalTimeTest, ReadsTheMomentInUtcAndKeepsTheLocalTexts) {
  struct Case {
    std::string text;
    int64_t utc;
    int offset;
  };
  // The first three texts are one instant: 22:00 less one hour, 21:00, and 15:30 plus five and a
  // half hours all give 21:00 UTC. An offset west of UTC is negative in all its minutes, so -05:30
  // is -330 and not -270.
  for (const Case& c : {
           Case{"2026-12-24T22:00:00+01:00", 1798146000, 60},
           Case{"2026-12-24T21:00:00Z", 1798146000, 0},
           Case{"2026-12-24T15:30:00-05:30", 1798146000, -330},
           Case{"2027-01-01T00:30:00+01:00", 1798759800, 60},  // a new year, UTC still in the old
       }) {
    const auto t = parse_journal_time(c.text);
    // An assertion that ends the test, since the lines below dereference the optional.
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->utc, c.utc) << c.text;
    EXPECT_EQ(t->offset_minutes, c.offset) << c.text;
    // Date and time are compared with the text itself, not with the UTC moment: the last case
    // keeps 2027-01-01 although its moment is 23:30 on 2026-12-31 in UTC.
    EXPECT_EQ(t->date, c.text.substr(0, 10)) << c.text;
    EXPECT_EQ(t->time, c.text.substr(11, 8)) << c.text;
  }
  // A leap second keeps its own text.
  EXPECT_EQ(parse_journal_time("2016-12-31T23:59:60Z")->time, "23:59:60");
  // In turn: no offset, no seconds, a day 32, an offset without its colon, and a blank where the T
  // belongs. The form is strict, with no fallback to a near reading.
  for (const char* bad : {"2026-12-24T22:00:00", "2026-12-24T22:00+01:00", "2026-12-32T22:00:00Z",
                          "2026-12-24T22:00:00+0100", "2026-12-24 22:00:00Z"}) {
    EXPECT_FALSE(parse_journal_time(bad)) << bad;
  }
}

TEST(JournalReaderTest, RunsCountOverAllJournalsWithTheirHitsAndMoments) {
  TempDir dir;
  // Written out by hand and not taken from kRun, so that date and mode differ and the second run
  // can be told from the first.
  const std::string run2 =
      "run,2026-12-25T08:00:00+01:00,1.0.0,COM1=,,,,band.dat,3,USB,200,,,,,,,,,\n";
  const Journals j = read_texts(
      dir,
      {kHeader + kRun + hit("24T22:00:05", "145.0125", "145012.5", 80, 1) +
           record_line("save", "2026-12-24T22:01:00+01:00", "3", {{JournalColumn::action, "S"}}) +
           record_line("end", "2026-12-24T22:02:00+01:00", "4", {{JournalColumn::ended, "esc"}}),
       kHeader + run2 + hit("25T08:00:01", "1296.200", "1296200", 20, 1)});
  EXPECT_TRUE(j.warnings.empty());
  ASSERT_EQ(j.runs.size(), 2u);
  const JournalRun& first = j.runs[0];
  EXPECT_EQ(first.number, 1);
  EXPECT_EQ(first.source, dir / "j1.csv" + ":2");
  EXPECT_EQ(first.started.time, "22:00:00");
  ASSERT_EQ(first.hits.size(), 1u);
  EXPECT_EQ(first.hits[0].khz, 145012.5f);  // the journal's kHz, not the file form's MHz
  EXPECT_EQ(first.hits[0].smeter, 80.0f);
  EXPECT_EQ(first.hits[0].pass, 1);
  ASSERT_EQ(first.moments.size(), 4u);  // run, hit, save and end
  // The save's own pass, not the pass of the hit before it, which was 1.
  EXPECT_EQ(first.moments[2].pass, 3);
  EXPECT_EQ(first.moments[3].when.time, "22:02:00");
  // The end record is kept whole in the run, besides being its last moment, so its columns can
  // still be asked for.
  ASSERT_TRUE(first.end);
  EXPECT_EQ(field(*first.end, JournalColumn::ended), "esc");
  const JournalRun& second = j.runs[1];
  EXPECT_EQ(second.number, 2);
  EXPECT_EQ(second.source, dir / "j2.csv" + ":2");
  // The second file stops after its hit. A run without an end record is no damage: the warnings
  // above are empty.
  EXPECT_FALSE(second.end);
  EXPECT_EQ(field(second.record, JournalColumn::mode), "USB");
}

// The output record leaves its pass empty and still reads, whereas a line record with an empty
// pass is refused, as the test of unsound lines below shows. Which records must name a pass
// depends on their kind.
TEST(JournalReaderTest, LineAndOutputRecordsAreMomentsOfTheirRun) {
  TempDir dir;
  const Journals j = read_texts(
      dir,
      {kHeader + kRun +
       record_line("line", "2026-12-24T22:00:03+01:00", "1", {{JournalColumn::action, "lost"}}) +
       record_line("output", "2026-12-24T22:00:04+01:00", "",
                   {{JournalColumn::action, "influx"},
                    {JournalColumn::message, "InfluxDB connection lost"}}) +
       record_line("line", "2026-12-24T22:00:20+01:00", "1", {{JournalColumn::action, "back"}}) +
       hit("24T22:00:25", "145.500", "145500", 80, 2)});
  EXPECT_TRUE(j.warnings.empty());
  ASSERT_EQ(j.runs.size(), 1u);
  EXPECT_EQ(j.runs[0].hits.size(), 1u);
  // The run record, the loss, the output's message, the return and the hit. Index 2 is thus the
  // output record and index 3 the return of the line.
  ASSERT_EQ(j.runs[0].moments.size(), 5u);
  EXPECT_EQ(j.runs[0].moments[2].when.time, "22:00:04");
  EXPECT_EQ(j.runs[0].moments[3].when.time, "22:00:20");
}

TEST(JournalReaderTest, AnUnsoundLineStopsTheReadingWithItsFileAndLine) {
  // A sound hit to put after the faulty line. Without it the fault would be in the last line of
  // the file, which is skipped with a warning, and no error would come.
  const std::string late = hit("24T22:00:09", "145.500", "145500", 80, 1);
  struct Case {
    std::string text;
    std::string message;  ///< after "FILE"
  };
  for (const Case& c : {
           Case{"", ": empty, not a Korvel journal"},
           Case{"Start Time: 22:00:00\r\n",
                ":1: not a Korvel journal (the first line is not its header)"},
           Case{kHeader + kRun + "hit,2026-12-24T22:0\n" + late,
                ":3: damaged record (not a whole record)"},
           Case{kHeader + kRun + record_line("lap", "2026-12-24T22:00:01+01:00", "") + late,
                ":3: damaged record (unknown record \"lap\")"},
           Case{kHeader + kRun + hit("24T25:00:05", "145.500", "145500", 80, 1) + late,
                ":3: damaged record (bad time \"2026-12-24T25:00:05+01:00\")"},
           Case{kHeader + kRun + hit("24T22:00:05", "145.5MHz", "145.5MHz", 80, 1) + late,
                ":3: damaged record (bad frequency_khz)"},
           Case{kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 80, -1) + late,
                ":3: damaged record (bad pass)"},
           Case{kHeader + kRun + record_line("line", "2026-12-24T22:00:03+01:00", "") + late,
                ":3: damaged record (bad pass)"},
           Case{kHeader + kRun +
                    record_line(
                        "hit", "2026-12-24T22:00:05+01:00", "99999999999",
                        {{JournalColumn::frequency_khz, "145500"}, {JournalColumn::smeter, "80"}}) +
                    late,
                ":3: damaged record (bad pass)"},  // more passes than the counter holds
           Case{kHeader + kRun + record_line("end", "2026-12-24T22:02:00+01:00", "x") + late,
                ":3: damaged record (bad pass)"},
           Case{kHeader + late, ":2: hit record outside a run"},
           Case{kHeader + kRun + record_line("end", "2026-12-24T22:02:00+01:00", "4") + late,
                ":4: hit record outside a run"},  // after the run's end
       }) {
    TempDir dir;
    try {
      read_texts(dir, {c.text});
      // Reached when nothing was thrown; without this a fault that reads without complaint would
      // pass the test.
      ADD_FAILURE() << "read: " << c.message;
    } catch (const JournalError& e) {
      // The whole text is compared, path included, so a change of wording or of the line count in
      // the reader shows up here.
      EXPECT_EQ(e.what(), dir / "j1.csv" + c.message);
    }
  }
  TempDir dir;
  // A file that is not there gives the same exception type as a damaged one, so a caller needs one
  // handler for both.
  EXPECT_THROW(read_journals({dir / "missing.csv"}), JournalError);
}

// Two processes on one journal: their records interleave and name their runs.
TEST(JournalReaderTest, InterleavedRunsReadAsSeparateRunsInTheOrderOfTheirRunRecords) {
  // A minute-old neighbour would do as well, but this run differs from kRun in its mode, USB
  // against FM, which shows below that each id kept its own run record.
  const std::string run_b =
      "run,2026-12-24T22:00:01+01:00,1.0.0,COM1=/dev/ttyUSB1,,,,band.dat,3,USB,200,,,,,,,,,\n";
  const std::string a = "00000000000000aa";
  const std::string b = "00000000000000bb";
  TempDir dir;
  const Journals j = read_texts(dir, {kHeaderWithIds + of_run(a, kRun) + of_run(b, run_b) +
                                      of_run(b, hit("24T22:00:02", "1296.200", "1296200", 20, 1)) +
                                      of_run(a, hit("24T22:00:03", "145.500", "145500", 80, 1)) +
                                      of_run(a, record_line("end", "2026-12-24T22:00:04+01:00", "2",
                                                            {{JournalColumn::ended, "esc"}})) +
                                      of_run(b, hit("24T22:00:05", "1296.200", "1296200", 30, 2)) +
                                      of_run(b, record_line("save", "2026-12-24T22:00:06+01:00",
                                                            "2", {{JournalColumn::action, "W"}}))});
  EXPECT_TRUE(j.warnings.empty());
  ASSERT_EQ(j.runs.size(), 2u);
  EXPECT_EQ(j.runs[0].number, 1);
  EXPECT_EQ(field(j.runs[0].record, JournalColumn::mode), "FM");
  ASSERT_EQ(j.runs[0].hits.size(), 1u);
  EXPECT_EQ(j.runs[0].hits[0].khz, 145500.0f);
  EXPECT_EQ(j.runs[0].moments.size(), 3u);  // run, hit, end
  EXPECT_TRUE(j.runs[0].end);
  EXPECT_EQ(j.runs[1].number, 2);
  EXPECT_EQ(j.runs[1].source, dir / "j1.csv" + ":3");
  EXPECT_EQ(field(j.runs[1].record, JournalColumn::mode), "USB");
  ASSERT_EQ(j.runs[1].hits.size(), 2u);  // also after the other run's end
  EXPECT_EQ(j.runs[1].hits[1].smeter, 30.0f);
  // Its run record, two hits and the save; none of the records of the other run are mixed in.
  EXPECT_EQ(j.runs[1].moments.size(), 4u);
  EXPECT_FALSE(j.runs[1].end);

  // A record of a run that has no run record, or whose end came already.
  for (const std::string& stray : {of_run(b, hit("24T22:00:02", "145.500", "145500", 80, 1)),
                                   of_run(a, hit("24T22:00:05", "145.500", "145500", 80, 1))}) {
    TempDir d;
    try {
      read_texts(d, {kHeaderWithIds + of_run(a, kRun) +
                     of_run(a, record_line("end", "2026-12-24T22:00:04+01:00", "2")) + stray});
      ADD_FAILURE() << "read: " << stray;
    } catch (const JournalError& e) {
      EXPECT_EQ(e.what(), d / "j1.csv" + ":4: hit record outside a run");
    }
  }
}

// What korvel-report keeps of a journal is bounded by its runs: each record is
// handed on as it is read, in the order of the file, and not kept.
TEST(JournalReaderTest, AReadingHandsEveryRecordOnInFileOrderAndKeepsNoHits) {
  // Only the two single-record calls are overridden. The default hits() returns false, which makes
  // the reader hand a block's records on one by one, so the order noted here is complete even when
  // blocks are parsed on several threads.
  struct Seen : JournalVisitor {
    std::vector<std::string> order;
    void moment(const JournalRun& run, const JournalMoment& m) override {
      // Gives "1@22:00:03" for a moment, and the method below gives "1 hit 2": run number first,
      // so interleaved runs stay apart in one list.
      order.push_back(std::to_string(run.number) + "@" + m.when.time);
    }
    void hit(const JournalRun& run, const JournalHit& h) override {
      order.push_back(std::to_string(run.number) + " hit " + std::to_string(h.pass));
    }
  } seen;
  const std::string a = "00000000000000aa";
  const std::string b = "00000000000000bb";
  TempDir dir;
  write_file(dir / "j.csv", kHeaderWithIds + of_run(a, kRun) + of_run(b, kRun) +
                                of_run(b, hit("24T22:00:02", "145.500", "145500", 80, 1)) +
                                of_run(a, hit("24T22:00:03", "145.500", "145500", 80, 2)) +
                                of_run(a, record_line("save", "2026-12-24T22:00:04+01:00", "2",
                                                      {{JournalColumn::action, "S"}})));
  const Journals j = read_journals({dir / "j.csv"}, seen);
  // Both runs start from kRun and share the time 22:00:00, so the number alone tells their first
  // moments apart. A hit gives two entries, its moment and then itself; the save gives its moment
  // here, as save() is not overridden.
  EXPECT_EQ(seen.order,
            (std::vector<std::string>{"1@22:00:00", "2@22:00:00", "2@22:00:02", "2 hit 1",
                                      "1@22:00:03", "1 hit 2", "1@22:00:04"}));
  ASSERT_EQ(j.runs.size(), 2u);
  // The runs come back, but their lists stay empty: this overload leaves keeping to the visitor.
  // The tests that look into hits and moments use the reading without one.
  for (const JournalRun& run : j.runs) {
    EXPECT_TRUE(run.hits.empty());
    EXPECT_TRUE(run.moments.empty());
  }
  // A line longer than any record is damage, and is not read whole into memory.
  write_file(dir / "long.csv", kHeaderWithIds + of_run(a, kRun) + std::string(200000, 'x') + "\n" +
                                   of_run(a, hit("24T22:00:03", "145.500", "145500", 80, 2)));
  try {
    read_journals({dir / "long.csv"}, seen);
    ADD_FAILURE() << "a line of 200000 bytes read";
  } catch (const JournalError& e) {
    EXPECT_EQ(e.what(), dir / "long.csv" + ":3: damaged record (not a whole record)");
  }
}

TEST(JournalReaderTest, AReadingOrFrequencyTheLogCannotHoldIsADamagedRecord) {
  const std::string late = hit("24T22:00:09", "145.500", "145500", 80, 1);
  struct Case {
    std::string khz;
    std::string smeter;
    std::string fault;  ///< "" when the hit reads
  };
  // A reading is judged by its rounded value, which must lie from -32768 to 32767, with halves
  // going to the even number: 32767.4 becomes 32767 and reads, 32767.5 becomes 32768 and does not.
  // A frequency must be above 0 and below 10000000 kHz, both bounds excluded, hence 0.5 and
  // 9999999 read. NaN and the infinities are refused in either column.
  for (const Case& c : {
           Case{"145500", "nan", "bad smeter"},
           Case{"145500", "inf", "bad smeter"},
           Case{"145500", "-inf", "bad smeter"},
           Case{"145500", "32768", "bad smeter"},
           Case{"145500", "32767.5", "bad smeter"},  // rounds to 32768
           Case{"145500", "-32769", "bad smeter"},
           Case{"145500", "1e10", "bad smeter"},
           Case{"145500", "32767.4", ""},
           Case{"145500", "-32768.5", ""},  // rounds to even: -32768
           Case{"nan", "80", "bad frequency_khz"},
           Case{"inf", "80", "bad frequency_khz"},
           Case{"0", "80", "bad frequency_khz"},
           Case{"-145500", "80", "bad frequency_khz"},
           Case{"10000000", "80", "bad frequency_khz"},
           Case{"9999999", "80", ""},
           Case{"0.5", "80", ""},
       }) {
    // The record leaves frequency_mhz out: the reader takes the frequency from frequency_khz, and
    // the cases that read show that this is enough.
    const std::string text =
        kHeader + kRun +
        record_line("hit", "2026-12-24T22:00:05+01:00", "1",
                    {{JournalColumn::frequency_khz, c.khz}, {JournalColumn::smeter, c.smeter}}) +
        late;
    TempDir dir;
    try {
      const Journals j = read_texts(dir, {text});
      // Reached when the text was read, which is right only for a case without a fault.
      EXPECT_EQ(c.fault, "") << c.khz << " " << c.smeter;
      ASSERT_EQ(j.runs.size(), 1u);
      // The hit under test and the sound one after it, so a reading at the edge of the range is
      // kept and not silently dropped.
      EXPECT_EQ(j.runs[0].hits.size(), 2u);
    } catch (const JournalError& e) {
      EXPECT_EQ(e.what(), dir / "j1.csv" + ":3: damaged record (" + c.fault + ")")
          << c.khz << " " << c.smeter;
    }
  }
}

TEST(JournalReaderTest, AHeaderEndedByCrLfReads) {
  TempDir dir;
  // The CR before the line end must not count as part of the header, or the comparison with the
  // known header would fail and the file would be refused as no Korvel journal.
  const Journals j = read_texts(dir, {std::string(kJournalHeaderWithoutRunId) + "\r\n" + kRun +
                                      hit("24T22:00:05", "145.500", "145500", 80, 1)});
  EXPECT_TRUE(j.warnings.empty());
  ASSERT_EQ(j.runs.size(), 1u);
  EXPECT_EQ(j.runs[0].hits.size(), 1u);
}

TEST(JournalReaderTest, ADamagedLastLineOrEndOfARunIsSkippedWithAWarning) {
  // A sound hit, used whole in two cases and without its line end in the other.
  const std::string first = hit("24T22:00:05", "145.500", "145500", 80, 1);
  const std::string run2 =
      "run,2026-12-25T08:00:00+01:00,1.0.0,COM1=,,,,band.dat,3,USB,200,,,,,,,,,\n";
  struct Case {
    std::string text;
    std::size_t runs;
    std::string warning;   ///< after "FILE"
    std::size_t hits = 1;  ///< of the first run
  };
  // The second case cuts just the line end off the hit. All its columns are there, but nothing
  // shows that the last one is complete, so the record is dropped and the run has 0 hits. In the
  // third case the torn line is followed by a new run record, which makes it the end of a run and
  // not of the file; the reading goes on and finds both runs.
  for (const Case& c : {
           Case{kHeader + kRun + first + "hit,2026-12-24T22:0", 1,
                ":4: damaged last line skipped (not a whole record)"},
           Case{kHeader + kRun + first.substr(0, first.size() - 1), 1,
                ":3: damaged last line skipped (no line end)", 0},
           Case{kHeader + kRun + first + "hit,2026-12-24T22:0\n" + run2, 2,
                ":4: damaged end of a run skipped (not a whole record)"},
       }) {
    TempDir dir;
    const Journals j = read_texts(dir, {c.text});
    ASSERT_EQ(j.runs.size(), c.runs) << c.warning;
    EXPECT_EQ(j.runs[0].hits.size(), c.hits) << c.warning;
    // One damaged line gives one warning, and the reading returns normally instead of throwing.
    ASSERT_EQ(j.warnings.size(), 1u) << c.warning;
    EXPECT_EQ(j.warnings[0], dir / "j1.csv" + c.warning);
  }
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// The reader hands lines on where they lie in its blocks: a record as long as
// a line may be reads whole wherever it falls, one byte longer is damage, and
// so is a long last line that no line end closes.
TEST(JournalReaderTest, ALineUpTo64KiBReadsWholeAcrossTheBlocks) {
  // Keeps the length of each file name and not the name, which is enough to tell whether a long
  // line came through uncut.
  struct Saves : JournalVisitor {
    std::vector<std::size_t> names;
    long hits = 0;
    void save(const JournalRun&, const JournalMoment&, const std::string&,
              const std::string& file) override {
      names.push_back(file.size());
    }
    void hit(const JournalRun&, const JournalHit&) override { ++hits; }
  };
  // The same record with no file name, its line end included; its size is what save_of measures
  // against.
  const std::string base =
      record_line("save", "2026-12-24T22:00:04+01:00", "1", {{JournalColumn::action, "S"}});
  const auto save_of = [&](std::size_t line_bytes) {  // without its "\n"
    // base counts its line end and line_bytes does not, hence the plus 1. If base had 100 bytes,
    // 99 of them before the line end, a line of 65536 bytes would need a name of 65536 - 100 + 1 =
    // 65437, and 99 + 65437 is 65536 again.
    return record_line(
        "save", "2026-12-24T22:00:04+01:00", "1",
        {{JournalColumn::action, "S"},
         {JournalColumn::scan_file, std::string(line_bytes - base.size() + 1, 'n')}});
  };
  // Hits before it, so that it starts at odd places in the blocks.
  std::string hits;
  for (int i = 0; i < 997; ++i) hits += hit("24T22:00:01", "145.500", "145500", 80, 1);
  struct Case {
    const char* name;
    std::string tail;
    std::string error;    ///< "" when read
    std::string warning;  ///< and then warned of
  } cases[] = {
      {"64 KiB", save_of(65536), "", ""},
      {"64 KiB, no line end", save_of(65536).substr(0, 65536), "",
       ":1000: damaged last line skipped (no line end)"},
      {"a byte more", save_of(65537) + hit("24T22:00:05", "145.500", "145500", 80, 1),
       ":1000: damaged record (not a whole record)", ""},
      {"a byte more, last", save_of(65537), "",
       ":1000: damaged last line skipped (not a whole record)"},
      {"far more, no line end", save_of(300000).substr(0, 300000), "",
       ":1000: damaged last line skipped (not a whole record)"},
  };
  // The limit is 65536 bytes without the line end. At the limit the record reads; cut before its
  // line end it is skipped for that reason. One byte more is damage: an error with a hit after it,
  // a warning when last. The 300000 bytes of the last case are more than two default blocks of 128
  // KiB, so the reader meets a stretch with no line end in it, and the length is then the reason
  // given, not the missing line end.
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "j.csv", kHeader + kRun + hits + c.tail);
    Saves seen;
    try {
      const Journals j = read_journals({dir / "j.csv"}, seen);
      EXPECT_EQ(c.error, "") << c.name;
      // A fault in the tail takes nothing from the sound hits before it.
      EXPECT_EQ(seen.hits, 997) << c.name;
      if (c.warning.empty()) {
        EXPECT_TRUE(j.warnings.empty()) << c.name;
        // Exactly one save, with its name at full length: no byte was lost or doubled where the
        // line crosses from one block into the next.
        EXPECT_EQ(seen.names, std::vector<std::size_t>{65536 - base.size() + 1}) << c.name;
      } else {
        EXPECT_EQ(j.warnings, std::vector<std::string>{dir / "j.csv" + c.warning}) << c.name;
        // A skipped line gives its warning and nothing else: the visitor is not handed a shortened
        // record.
        EXPECT_TRUE(seen.names.empty()) << c.name;
      }
    } catch (const JournalError& e) {
      EXPECT_EQ(e.what(), dir / "j.csv" + c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace korvel
