// A journal read on several threads, cut into blocks anywhere, reads as the
// same journal read a line at a time on one: the same records in the same
// order, the same runs, warnings and first fault, and the same reports.
#include "report/block_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "journal/journal_json.h"
#include "platform/fake/fake_machine.h"
#include "report/hit_digest.h"
#include "report/journal_reader.h"
#include "report/rebuild.h"
#include "report/summary.h"
#include "testing/test_journals.h"

namespace korvel {
namespace {

using testing::FakeDiskReportMachine;
using testing::held_hit;
using testing::hit;
using testing::kHeader;
using testing::kHeaderWithIds;
using testing::kRun;
using testing::of_run;
using testing::record_line;
using testing::TempDir;
using testing::write_file;

const char* kind_text(HitKind k) {
  switch (k) {
    case HitKind::hit:
      return "hit";
    case HitKind::hold_reading:
      return "reading";
    case HitKind::hold_end:
      return "end";
  }
  return "?";
}

// Time and pass are left out here, because the reader calls moment() with them just before it
// hands over the hit. The order number counts hits over the whole reading, so one hit lost or
// taken twice shifts the number of each hit after it and shows in the comparison.
std::string hit_text(const JournalRun& run, const JournalHit& h) {
  return "hit " + std::to_string(run.number) + " " + std::to_string(h.khz) + " " +
         std::to_string(h.smeter) + " " + std::to_string(h.order) + " " +
         (h.held_ms ? std::to_string(*h.held_ms) : "-") + " " + kind_text(h.kind) +
         (h.opens_hold ? " opens" : "") +
         (h.hold_began ? " began " + std::to_string(*h.hold_began) : "") + "\n";
}

/// Every record as the visitor was handed it, one line each.
class Transcript : public JournalVisitor {
 public:
  void moment(const JournalRun& run, const JournalMoment& m) override {
    text += "moment " + std::to_string(run.number) + " " + m.when.date + "T" + m.when.time + " " +
            std::to_string(m.when.utc) + " " + std::to_string(m.pass) + "\n";
  }
  void hit(const JournalRun& run, const JournalHit& h) override { text += hit_text(run, h); }
  void save(const JournalRun& run, const JournalMoment& m, const std::string& action,
            const std::string& file) override {
    text += "save " + std::to_string(run.number) + " " + action + " " + file + " " +
            std::to_string(m.pass) + "\n";
  }
  void clip(const JournalRun& run, const JournalMoment& m, const JournalClip& c) override {
    text += "clip " + std::to_string(run.number) + " " + std::to_string(c.ms) +
            (c.cut ? " cut" : "") + (c.lost ? " lost" : "") + " " + std::to_string(m.pass) + "\n";
  }
  std::string text;
};

/// The holds as a visitor that takes every block of hits whole is handed them:
/// the hits that open them and their records, whatever was summed around them.
class HoldTranscript : public JournalVisitor {
 public:
  void hit(const JournalRun& run, const JournalHit& h) override {
    // Plain hits are left out of the text, since a block taken whole does not hand them over while
    // a reading on one thread does. Dropping them here lets the two texts be compared.
    if (h.kind != HitKind::hit || h.opens_hold) text += hit_text(run, h);
  }
  bool hits(const JournalRun& run, const HitDigest& d) override {
    (void)run;
    // Returning true tells the reader that the block is dealt with: it adds the block's hits to
    // its count and skips the calls line by line. The sum kept here proves that this path was
    // taken at all.
    summed += d.hits;
    return true;
  }
  std::string text;
  long summed = 0;
};

/// A reading told whole: the records, the runs, the warnings, or the fault.
std::string reading(const std::vector<std::string>& paths, const ReadingPlan& plan) {
  // The transcript lives outside the try block so that the records handed over before a fault stay
  // in the text. Two readings therefore agree only if they stop at the same place as well as with
  // the same message.
  Transcript t;
  try {
    const Journals j = read_journals(paths, t, plan);
    for (const JournalRun& r : j.runs) {
      // The source is the file and line number of the run record. It checks that the line count
      // stays right across blocks, including those skipped over in one step by their digest.
      t.text += "run " + std::to_string(r.number) + " " + r.source + " " + r.station + " " +
                field(r.record, JournalColumn::mode) + (r.end ? " ended" : "") + "\n";
    }
    for (const std::string& w : j.warnings) t.text += "warning " + w + "\n";
    t.text += "hits " + std::to_string(j.hits_read) + "\n";
  } catch (const JournalError& e) {
    t.text += std::string("error ") + e.what() + "\n";
  }
  return t.text;
}

/// The summary and both rebuilt logs of a selection, as korvel-report makes them.
std::string reports(const std::vector<std::string>& paths, const ReadingPlan& plan,
                    const Selection& selection, std::optional<int> save = std::nullopt) {
  FakeMachine fm;
  FakeDiskReportMachine machine(fm);
  SummaryTally summary;
  LogRebuild all(true, machine);
  // One selector feeds the summary and the first log from a single reading, so both see the same
  // selected records.
  Selector selector(selection, {&summary, &all}, save);
  std::string text;
  try {
    const Journals j = read_journals(paths, selector, plan);
    const Selected s = selector.selected(j);
    // The text is set only once the reading has come to its end. After a fault it holds the error
    // alone, without half a report.
    text = summary.text(s) + "records " + std::to_string(s.records) + " passes " +
           std::to_string(s.passes) + " " + s.start_time + "-" + s.end_time + " " + s.mode + "\n";
    for (const LogRow& r : all.rows()) {
      text += std::to_string(r.khz) + " " + std::to_string(r.hits) + " " +
              std::to_string(r.smeter_min) + " " + std::to_string(r.smeter_max) + " " +
              r.first_heard + " " + r.last_heard + "\n";
    }
  } catch (const JournalError& e) {
    text = std::string("error ") + e.what() + "\n";
  }
  // The table's log, fed one hit at a time (a reading of its own: the log is the program's).
  LogRebuild table(false, machine);
  Selector one_by_one(selection, {&table}, save);
  try {
    read_journals(paths, one_by_one, plan);
    // These rows are added only when the second reading gets to its end. A fault in the journal
    // has already been told by the first reading, so the handler below adds nothing.
    for (const LogRow& r : table.rows()) {
      text += "table " + std::to_string(r.khz) + " " + std::to_string(r.hits) + " " +
              std::to_string(r.smeter_min) + "-" + std::to_string(r.smeter_max) + " " +
              r.first_heard + " " + r.last_heard + "\n";
    }
  } catch (const JournalError&) {
  }
  return text;
}

const std::string a = "00000000000000aa";
const std::string b = "00000000000000bb";
// The quoted name holds a comma within one field, so cutting this line at its commas would shift
// the fields after it. The line carries no run id; of_run() puts one on.
const std::string kRunB =
    "run,2026-12-24T22:00:01+01:00,1.0.0,COM1=/dev/ttyUSB1,,,,\"band, 2m.dat\",3,USB,200,,,,,,,"
    ",,\n";

/// "24T22:mm:ss", `i` seconds after 22:00 on the 24th.
std::string at_second(int i) {
  char at[40];
  // For example 1700 gives 24T22:28:20. The day is fixed, so `i` has to stay below 7200, where the
  // hour would become 24.
  std::snprintf(at, sizeof at, "24T%02d:%02d:%02d", 22 + i / 3600, i / 60 % 60, i % 60);
  return at;
}

/// `n` hits of `run` (or of none: ""), a second apart from `from` seconds
/// after 22:00, over a few frequencies, some of them with an older journal's time on air.
std::string hits(const std::string& run, int from, int n) {
  std::string out;
  for (int i = from; i < from + n; ++i) {
    const std::string at = at_second(i);
    // Seconds 1 to 5 give k = 2, 4, 1, 3, 0, that is 145050, 145100, 145025, 145075 and 145000
    // kHz. Neighbouring hits thus differ in frequency, and a digest of a few lines already has
    // several entries to merge.
    const int k = (i * 7) % 5;
    const std::string khz = std::to_string(145000 + 25 * k);
    const std::string mhz = khz.substr(0, 3) + "." + khz.substr(3);
    // Every eleventh second carries a time on air, so sums of it are compared too. Second 22, for
    // one, gives a held hit with a signal of 32.5 in pass 2, as a pass lasts 20 seconds here.
    const std::string line = i % 11 == 0
                                 ? held_hit(at, mhz, khz, 10 + i % 50 + 0.5, 1 + i / 20, "1500")
                                 : hit(at, mhz, khz, 10 + i % 50 + 0.5, 1 + i / 20);
    // An empty run id leaves the line in the form without that column, so the result must go under
    // kHeader; with an id it goes under kHeaderWithIds. The helpers below keep the same rule.
    out += run.empty() ? line : of_run(run, line);
  }
  return out;
}

/// A hold record of 145.050 MHz at `i` seconds: a reading, or the end with its time on air.
std::string hold_record(const std::string& run, int i, const std::string& action, int smeter) {
  // The time on air at the end is counted from 22:00 and not from the start of the hold: an end at
  // second 13 says 13000 ms. A reading leaves the field empty.
  const std::string line =
      record_line("hold", "2026-12-" + at_second(i) + "+01:00", std::to_string(1 + i / 20),
                  {{JournalColumn::frequency_mhz, "145.050"},
                   {JournalColumn::frequency_khz, "145050"},
                   {JournalColumn::smeter, std::to_string(smeter)},
                   {JournalColumn::action, action},
                   {JournalColumn::dwell_ms, action == "end" ? std::to_string(1000 * i) : ""}});
  return run.empty() ? line : of_run(run, line);
}

/// The hit that opens a hold on 145.050 MHz at `from` seconds, `readings` hold
/// readings a second apart, and with `ended` the hold's end.
std::string hold(const std::string& run, int from, int readings, bool ended = true) {
  std::string line = hit(at_second(from), "145.050", "145050", 30, 1 + from / 20);
  // Puts "hold" after the first of the five commas that end the line and keeps all five, so the
  // number of columns stays the same. The hit must end in those five empty fields: with no match,
  // replace() would throw.
  line.replace(line.find(",,,,,\n"), 6, ",hold,,,,\n");
  std::string out = run.empty() ? line : of_run(run, line);
  // The signal of the readings stays between 20 and 64. With `from` 20 and 2 readings they fall on
  // seconds 21 and 22, and the end, if asked for, on 23; with no readings the end follows one
  // second after the opening hit.
  for (int i = 1; i <= readings; ++i) out += hold_record(run, from + i, "reading", 20 + i % 45);
  if (ended) out += hold_record(run, from + readings + 1, "end", 64);
  return out;
}

/// The audio output's record of a clip it could not write, at `i` seconds.
std::string clip_lost(const std::string& run, int i) {
  // An output record like that of output() below, but with a frequency and a pass filled in, so
  // both shapes of the same kind are read.
  const std::string line =
      record_line("output", "2026-12-" + at_second(i) + "+01:00", std::to_string(1 + i / 20),
                  {{JournalColumn::frequency_khz, "145050"},
                   {JournalColumn::action, "audio"},
                   {JournalColumn::message, "clip lost: no sound from the source then"}});
  return run.empty() ? line : of_run(run, line);
}

/// What a live output said, at `i` seconds.
std::string output(const std::string& run, int i) {
  const std::string line =
      record_line("output", "2026-12-" + at_second(i) + "+01:00", "",
                  {{JournalColumn::action, "mqtt"}, {JournalColumn::message, "server gone"}});
  return run.empty() ? line : of_run(run, line);
}

/// A clip of 145.050 MHz that began at `i` seconds, in the clips folder.
std::string clip(const std::string& run, int i) {
  // The reader treats a clip record as a moment and not as a hit. A block that contains one
  // therefore gets no digest and is taken line by line, hits included.
  const std::string line =
      record_line("clip", "2026-12-" + at_second(i) + "+01:00", std::to_string(1 + i / 20),
                  {{JournalColumn::frequency_mhz, "145.050"},
                   {JournalColumn::frequency_khz, "145050"},
                   {JournalColumn::scan_file, "clips/145050.opus"},
                   {JournalColumn::dwell_ms, "4000"},
                   {JournalColumn::action, "whole"},
                   {JournalColumn::message, "peak -3.0 dBFS"}});
  return run.empty() ? line : of_run(run, line);
}

// Unlike the helpers above, this one has no form without a run id, and it takes the time as
// "hh:mm:ss" and not in seconds. The pass is 3 whatever the time.
std::string save(const std::string& run, const std::string& key, const std::string& at) {
  return of_run(run, record_line("save", "2026-12-24T" + at + "+01:00", "3",
                                 {{JournalColumn::action, key}, {JournalColumn::scan_file, "x"}}));
}

// Once this record is read the run is no longer open. A later record of the same run is a fault,
// unless another run record opens the id again.
std::string end(const std::string& run, const std::string& at) {
  const std::string line =
      record_line("end", "2026-12-24T" + at + "+01:00", "9", {{JournalColumn::ended, "esc"}});
  return run.empty() ? line : of_run(run, line);
}

/// The CSV journal `csv` (with its header) in the JSON form, one object a line.
std::string as_jsonl(const std::string& csv, std::size_t columns = kJournalColumnsWithRunId) {
  std::string out;
  std::size_t at = csv.find('\n') + 1;
  while (at < csv.size()) {
    // The last line needs its line end too: without one, `nl` would be npos, `at` would wrap round
    // to 0 and the loop would begin again.
    const std::size_t nl = csv.find('\n', at);
    // The result is used without a check, so only lines that parse may be passed in, and `columns`
    // must match the form they were written in.
    out += journal_json(*parse_journal_line(csv.substr(at, nl - at), columns), "shack") + "\n";
    at = nl + 1;
  }
  return out;
}

struct Case {
  std::string name;
  std::vector<std::string> texts;  ///< one journal file each
};

std::vector<Case> cases() {
  // The runs change hands after stretches of different length, and saves and an end record stand
  // between them. Depending on the cut, a block holds hits of one run and can be summed, or mixes
  // runs or kinds and cannot.
  const std::string two_runs = kHeaderWithIds + of_run(a, kRun) + hits(a, 2, 30) +
                               of_run(b, kRunB) + hits(b, 40, 3) + hits(a, 50, 2) +
                               save(a, "W", "22:01:00") + hits(b, 70, 40) + end(a, "22:02:00") +
                               hits(b, 130, 20) + save(b, "S", "22:03:00") + hits(b, 200, 25);
  // It ends with an end record, so a case that appends hits to it gets records outside a run,
  // while one that appends kRun first starts a second run.
  const std::string one_run = kHeader + kRun + hits("", 1, 60) + end("", "22:05:00");
  std::string crlf = one_run;
  // The inserted "\r" pushes the line end one place on, so the search resumes two places later.
  // One place later it would find the same line end again and not finish.
  for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) {
    crlf.insert(at, "\r");
  }
  std::string many_short = kHeader;  // each a damaged run record, forgiven: a run follows it
  // At 5 bytes a line these come to 45,000 bytes, so a single block of 128 KiB has room for all of
  // them.
  for (int i = 0; i < 9000; ++i) many_short += "run,\n";
  many_short += kRun + hits("", 1, 20);
  const std::string json_one_run = as_jsonl(one_run, kJournalColumnsWithoutRunId);
  // It has its own line end and no run id, so it goes into journals under kHeader. What comes next
  // decides its fate: a run record makes it a warning, any other line makes it the fault that
  // stops the reading.
  const std::string damaged = "hit,2026-12-24T22:09:00+01:00,,,,,,,,,,145.000,145000,nan,1,,,,,\n";
  // The three holds differ in what they ask of the cuts: one with 5 readings, one that ends right
  // after its opening hit, and one whose 1500 readings fill many of the smaller blocks without a
  // single plain hit.
  const std::string holds = kHeader + kRun + hits("", 1, 30) + hold("", 40, 5) + hits("", 50, 30) +
                            hold("", 90, 0) + output("", 95) + hits("", 96, 20) +
                            hold("", 120, 1500) + hits("", 1700, 40) + end("", "22:30:00");
  // Hits of b between a's hold records: blocks of b's hits while a holds.
  const std::string holds_interleaved =
      kHeaderWithIds + of_run(a, kRun) + of_run(b, kRunB) + hits(a, 1, 10) + hold(a, 20, 2, false) +
      hits(b, 30, 200) + hold_record(a, 240, "reading", 33) + output(b, 241) + hits(b, 242, 200) +
      hold_record(a, 450, "end", 40) + hits(a, 460, 5) + hold(b, 470, 3) + output(a, 480) +
      hits(a, 481, 300) + end(b, "22:14:00") + hold(a, 800, 4) + end(a, "22:15:00");
  std::string bad_hold = holds;
  // Changes only the first reading of the first hold. The 30 hits and the opening hit before it
  // are still sound, so they must be handed over before the reading stops.
  bad_hold.replace(bad_hold.find(",reading,"), 9, ",readings,");
  // The hits from second 20 on end the hold opened at second 10, so the end record at second 60
  // finds no hold and is told without "began". A block of those hits taken whole must clear the
  // hold just the same.
  std::string hold_cut_by_hit = kHeader + kRun + hold("", 10, 3, false) + hits("", 20, 30) +
                                hold_record("", 60, "end", 50) + hits("", 61, 10);
  // Sound and faulty journals stand side by side, since a fault becomes text to compare like any
  // record. With two files, run numbers, the hit count and the runs still open carry on from the
  // first file into the second.
  return {
      {"interleaved runs with saves", {two_runs}},
      {"runs one after the other, no run ids", {one_run + kRun + hits("", 100, 50)}},
      {"two files", {one_run, two_runs}},
      {"the same run id opened again",
       {kHeaderWithIds + of_run(a, kRun) + hits(a, 1, 20) + of_run(a, kRun) + hits(a, 30, 20)}},
      {"no line end after the last hit", {one_run + hits("", 100, 5).substr(0, 300)}},
      {"a damaged end of a run, a run after it", {one_run + damaged + kRun + hits("", 100, 30)}},
      {"a damaged line within a run",
       {kHeader + kRun + hits("", 1, 40) + damaged + hits("", 50, 40)}},
      {"the first of two faults wins",
       {kHeader + kRun + hits("", 1, 30) + damaged + hits("", 40, 5) + end("", "22:05:00") +
        hits("", 60, 30)}},
      {"a record outside a run", {kHeader + hits("", 1, 3) + kRun + hits("", 10, 30)}},
      {"a hit after its run ended", {one_run + hits("", 100, 30)}},
      {"a line longer than a record can be",
       {kHeader + kRun + hits("", 1, 10) + std::string(70'000, 'x') + "\n" + hits("", 20, 10)}},
      {"a long last line without its end", {one_run + std::string(70'000, 'x')}},
      {"CR LF line ends", {crlf}},
      {"the JSON form, interleaved", {as_jsonl(two_runs)}},
      {"the JSON form, no line end", {json_one_run.substr(0, json_one_run.size() - 1)}},
      {"more short lines in a block than are parsed ahead", {many_short}},
      {"a header only", {kHeader}},
      {"a header without its line end", {kHeader.substr(0, kHeader.size() - 1)}},
      {"an empty file", {""}},
      {"one byte", {"x"}},
      {"a blank first line", {"\n" + kRun}},
      {"holds and output records within a run", {holds}},
      {"holds of interleaved runs, hits of one while the other holds", {holds_interleaved}},
      {"a hold's end after hits that ended it", {hold_cut_by_hit}},
      {"a hold ended by its run's end",
       {kHeader + kRun + hold("", 5, 40, false) + end("", "22:01:00")}},
      {"holds in the JSON form", {as_jsonl(holds_interleaved)}},
      {"holds with saves between their records",
       {kHeaderWithIds + of_run(a, kRun) + hold(a, 1, 3, false) + save(a, "W", "22:00:05") +
        hold_record(a, 6, "reading", 50) + save(a, "S", "22:00:07") + hold_record(a, 8, "end", 44) +
        hits(a, 9, 100) + save(a, "F", "22:02:00")}},
      {"a hold record of no action it knows", {bad_hold}},
      {"clip records between hits and within holds",
       {kHeaderWithIds + of_run(a, kRun) + of_run(b, kRunB) + hits(a, 1, 100) + clip(a, 50) +
        hold(b, 101, 2, false) + clip(b, 101) + hits(a, 104, 100) + hold_record(b, 205, "end", 30) +
        clip(a, 206) + hits(b, 207, 100)}},
      {"clips lost between hits, in both forms",
       {kHeaderWithIds + of_run(a, kRun) + hits(a, 1, 100) + clip_lost(a, 50) + clip(a, 51) +
            hits(a, 104, 100) + clip_lost(a, 150),
        as_jsonl(of_run(a, kRun) + hits(a, 1, 100) + clip_lost(a, 50) + output(a, 52) +
                 hits(a, 104, 100))}},
      {"a hold end without its time on air",
       {kHeader + kRun + hold("", 1, 2, false) + hits("", 10, 20) +
        record_line("hold", "2026-12-24T22:00:40+01:00", "2",
                    {{JournalColumn::frequency_khz, "145050"},
                     {JournalColumn::smeter, "3"},
                     {JournalColumn::action, "end"}}) +
        hits("", 50, 20)}},
  };
}

std::vector<std::string> files_of(const TempDir& dir, const Case& c) {
  std::vector<std::string> paths;
  for (const std::string& text : c.texts) {
    // The names start again at j1.csv for every case, so the paths serve only until the next call
    // on the same folder. A JSON journal gets the same ending, which does no harm: the reader
    // tells the form by the first line.
    paths.push_back(dir / ("j" + std::to_string(paths.size() + 1) + ".csv"));
    write_file(paths.back(), text);
  }
  return paths;
}

/// Block sizes that cut lines anywhere: a byte, a few, about a line, many lines.
const std::size_t kBlocks[] = {1, 7, 61, 100, 4096, std::size_t{128} * 1024};

/// `block`, or longer in a long journal: some hundreds of blocks a file at most.
std::size_t shortest_block(const Case& c, std::size_t block) {
  std::size_t longest = 0;
  for (const std::string& t : c.texts) longest = std::max(longest, t.size());
  // A longest text of 200,000 bytes raises the blocks of 1, 7, 61 and 100 bytes to 400 and leaves
  // the larger ones alone. Below 500 bytes the division gives 0 and `block` stands, so the result
  // is not 0 even for an empty file.
  return std::max(block, longest / 500);
}

TEST(BlockReading, EveryCutOnAnyThreadsReadsAsOneThreadLineByLine) {
  TempDir dir;
  for (const Case& c : cases()) {
    const std::vector<std::string> paths = files_of(dir, c);
    // One thread means the streaming reader, which does not look at the block size; the 0 is only
    // a filler. This text is what the threaded readings are measured against.
    const std::string one = reading(paths, {1, 0});
    for (const unsigned threads : {2u, 3u, 8u}) {
      for (const std::size_t block : kBlocks) {
        // The plan names more than one thread, so the file is mapped and read in blocks whenever
        // it can be mapped. The message names the case and the cut, as the two texts alone would
        // not tell them.
        EXPECT_EQ(reading(paths, {threads, shortest_block(c, block)}), one)
            << c.name << ": " << threads << " threads, blocks of " << block;
      }
    }
  }
}

TEST(BlockReading, HoldsReadTheSameAroundBlocksTakenWhole) {
  TempDir dir;
  long summed = 0;  // hits taken in sums: the cases hold blocks that are summed
  for (const Case& c : cases()) {
    const std::vector<std::string> paths = files_of(dir, c);
    HoldTranscript one;
    try {
      // The streaming reader hands over single lines, so hits() is not called here and `one` sees
      // each hit for itself.
      read_journals(paths, one, {1, 0});
    } catch (const JournalError& e) {
      // The message goes after the holds already told, so the place where the reading stopped is
      // compared along with the fault.
      one.text += e.what();
    }
    for (const std::size_t block : kBlocks) {
      HoldTranscript many;
      try {
        read_journals(paths, many, {4, shortest_block(c, block)});
      } catch (const JournalError& e) {
        many.text += e.what();
      }
      EXPECT_EQ(many.text, one.text) << c.name << ", blocks of " << block;
      summed += many.summed;
    }
  }
  // Without this the test would pass even if no block were ever taken whole, and would then say
  // nothing about holds around such blocks.
  EXPECT_GT(summed, 0);
}

TEST(BlockReading, ReportsOfAnySelectionAreTheSameOnAnyThreads) {
  TempDir dir;
  // These two moments lie 45 and 150 seconds after 22:00, the zero of at_second(). Hits of
  // one_run, at seconds 1 to 60, fall on both sides of the first, so some blocks lie only partly
  // within the selection.
  const int64_t t22_00_45 = parse_journal_time("2026-12-24T22:00:45+01:00")->utc;
  const int64_t t22_02_30 = parse_journal_time("2026-12-24T22:02:30+01:00")->utc;
  // In turn: no limit, both times, the third field alone, and an open end together with the third
  // field.
  const Selection selections[] = {{}, {t22_00_45, t22_02_30, {}}, {{}, {}, 2}, {t22_00_45, {}, 1}};
  for (const Case& c : cases()) {
    const std::vector<std::string> paths = files_of(dir, c);
    for (const Selection& s : selections) {
      // Journals with fewer saves than asked for, or with none, go through this as well. Whatever
      // comes of it, a report or an error, has to be the same on four threads as on one.
      for (const std::optional<int> save :
           {std::optional<int>(), std::optional<int>(1), std::optional<int>(2)}) {
        const std::string one = reports(paths, {1, 0}, s, save);
        for (const std::size_t block : kBlocks) {
          EXPECT_EQ(reports(paths, {4, shortest_block(c, block)}, s, save), one)
              << c.name << ", blocks of " << block
              << (save ? ", --save " + std::to_string(*save) : "");
        }
      }
    }
  }
}

TEST(BlockReading, RandomJournalsOfSoundAndDamagedLinesReadAsOnOneThread) {
  // Lines of two interleaved runs, and every kind of damage the reading forgives or stops at.
  const std::vector<std::string> sound = {
      of_run(a, kRun),
      of_run(b, kRunB),
      hits(a, 5, 1),
      hits(a, 6, 1),
      hits(b, 7, 1),
      hits(b, 8, 3),
      hits(a, 9, 4),
      hits(a, 20, 30),
      save(a, "F", "22:00:30"),
      end(a, "22:00:40"),
      end(b, "22:00:41"),
      hold(a, 10, 0, false),
      hold(b, 11, 2),
      hold_record(a, 12, "reading", 40),
      hold_record(b, 13, "end", 9),
      output(a, 14),
      output(b, 15),
      clip(a, 16),
  };
  // Some of these damage their neighbours as well: the piece without a line end swallows the start
  // of whatever is picked next, so a sound line after it may be lost too.
  const std::vector<std::string> damage = {
      of_run(a, hits("", 3, 1)).substr(0, 40) + "\n",  // a line cut short
      "\n",
      of_run(b, hits("", 4, 1)).substr(0, 30),  // no line end: joined to the next line
      of_run(a, hits("", 12, 1).insert(5, "\r")),
  };
  // The seed is fixed, so a failure comes back on the next run. The standard leaves the
  // distributions to the library, so another standard library may build other journals from it.
  std::mt19937 random(27);
  TempDir dir;
  int whole = 0;  // readings that got to the end: the journals are not all stopped early
  for (int n = 0; n < 300; ++n) {
    std::string text = kHeaderWithIds + of_run(a, kRun) + of_run(b, kRunB);
    // These are picks and not lines, as one pick can bring 30 hits. No picks at all leaves the
    // header and the two run records.
    const int lines = std::uniform_int_distribution<int>(0, 40)(random);
    for (int i = 0; i < lines; ++i) {
      // About one pick in sixteen is damage. Sound lines can make a fault too, since the order is
      // random: a hit of a run picked after its end record is outside a run.
      const std::vector<std::string>& from = random() % 16 == 0 ? damage : sound;
      text += from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    }
    write_file(dir / "j.csv", text);
    const std::string one = reading({dir / "j.csv"}, {1, 0});
    // Counts the readings whose text has no line that starts with "error ", whether as the first
    // line or after another.
    whole += one.find("\nerror ") == std::string::npos && !one.starts_with("error ");
    // Blocks of at most 300 bytes hold only a few lines, so cuts fall within lines, holds and
    // damaged places. Braces evaluate from left to right, so the draws keep their order.
    const ReadingPlan plan{std::uniform_int_distribution<unsigned>(2, 5)(random),
                           std::uniform_int_distribution<std::size_t>(1, 300)(random)};
    // Stops at the first difference and prints the whole journal, which is all that is needed to
    // repeat the failure by hand.
    ASSERT_EQ(reading({dir / "j.csv"}, plan), one) << text;
    ASSERT_EQ(reports({dir / "j.csv"}, plan, {}), reports({dir / "j.csv"}, {1, 0}, {})) << text;
  }
  EXPECT_GT(whole, 30);
}

TEST(BlockReading, TheThreadsAreEveryCoreOrKorvelReportThreads) {
  using testing::ScopedEnv;
  // The variable is unset while the default is taken, so a value in the environment of the test
  // run cannot pass for the number of cores.
  const unsigned cores = [] {
    const ScopedEnv unset("KORVEL_REPORT_THREADS", std::nullopt);
    return default_reading_plan().threads;
  }();
  // The library may report 0 when it does not know the number of cores; the plan raises that to 1.
  EXPECT_GE(cores, 1u);
  // 64 is the most that is accepted. 65 is not cut down to 64 but ignored like 0 and like text
  // that is no number, and the plan keeps the number of cores.
  const std::pair<const char*, unsigned> asked[] = {
      {"3", 3}, {"1", 1}, {"64", 64}, {"0", cores}, {"65", cores}, {"x", cores}, {"", cores}};
  for (const auto& [text, threads] : asked) {
    const ScopedEnv env("KORVEL_REPORT_THREADS", text);
    EXPECT_EQ(default_reading_plan().threads, threads) << "\"" << text << "\"";
  }
}

TEST(BlockReading, BlocksHoldEveryLineOnceFromItsStart) {
  const std::string text = "header\nab\n\nlonger line\nx";
  // The sizes run from 1 to 25 for a text of 24 bytes, so the last ones hold everything after the
  // header in one block.
  for (std::size_t block = 1; block < text.size() + 2; ++block) {
    std::size_t at = 7;  // where the next block with lines starts
    // The header takes 7 bytes and leaves 17, so blocks of 5 bytes make four spans, the last one
    // short.
    for (std::size_t i = 0; i * block < text.size() - 7; ++i) {
      const auto [begin, end] = block_span(text, 7, block, i);
      // A span may be empty: with blocks of one byte there are 17 spans for only 4 lines.
      if (begin == end) continue;
      // Starting exactly where the last span ended rules out both a gap and a line given out
      // twice.
      ASSERT_EQ(begin, at) << "block " << i << " of " << block;
      // The final "x" has no line end, so a span may also stop at the end of the text.
      ASSERT_EQ(text[end - 1] == '\n' || end == text.size(), true)
          << "block " << i << " of " << block;
      at = end;
    }
    // The checks in the loop look only at spans that hold something; this one notices when the
    // last lines were given to no block.
    EXPECT_EQ(at, text.size()) << "blocks of " << block;
  }
}

}  // namespace
}  // namespace korvel
