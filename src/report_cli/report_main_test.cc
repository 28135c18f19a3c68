// korvel-report as a program: its command line, messages and exit codes, and
// its files against the ones the keys save in a scan.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "control/state.h"
#include "journal/journal_record.h"
#include "log/scan_log_table.h"
#include "platform/console.h"
#include "platform/fake/fake_journal.h"
#include "platform/fake/fake_machine.h"
#include "platform/pc.h"
#include "program/main_sequence.h"
#include "report/journal_reader.h"
#include "report/rebuild.h"
#include "report/summary.h"
#include "testing/fake_link.h"
#include "testing/fake_run.h"
#include "testing/real_test_support.h"
#include "testing/test_journals.h"
#include "testing/well_formed_xml.h"

namespace korvel {
namespace {

using testing::hit;
using testing::kHeader;
using testing::kHeaderWithIds;
using testing::kRun;
using testing::of_run;
using testing::read_whole;
using testing::record_line;
using testing::run_report;
using testing::TempDir;
using testing::write_file;

using Ran = testing::ReportResult;

// Status 1 is for journals or a selection that cannot be reported, 2 for a command line that
// cannot be used. The cases look for a part of standard error, so they pin the file, the line
// number and the cause but not the text around them.
TEST(KorvelReport, BadInputIsNamedByFileAndLine) {
  TempDir dir;
  const std::string good = kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 80, 1);
  write_file(dir / "good.csv", good);
  write_file(dir / "results.txt", "Start Time: 22:00:00\r\n");
  write_file(dir / "middle.csv", kHeader + kRun + "hit,2026-12-24T22:0\n" +
                                     hit("24T22:00:09", "145.500", "145500", 80, 1));
  write_file(dir / "badtime.csv", kHeader + kRun + hit("24T25:00:05", "145.500", "145500", 80, 1) +
                                      hit("24T22:00:09", "145.500", "145500", 80, 1));
  write_file(dir / "orphan.csv", kHeader + hit("24T22:00:05", "145.500", "145500", 80, 1));
  // The / joins text to the directory's path, so options can ride along: dir / "good.csv --run 2"
  // is the journal's path, a space and the option. It binds tighter than +, so ":1: ..." can be
  // added to a joined path without brackets.
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {dir / "results.txt", 1, dir / "results.txt" + ":1: not a Korvel journal"},
      {dir / "middle.csv", 1, dir / "middle.csv" + ":3: damaged record (not a whole record)"},
      {dir / "badtime.csv", 1, dir / "badtime.csv" + ":3: damaged record (bad time"},
      {dir / "orphan.csv", 1, dir / "orphan.csv" + ":2: hit record outside a run"},
      {dir / "missing.csv", 1, dir / "missing.csv" + ": cannot be read"},
      {dir / "good.csv --run 2", 1, "no run 2: the journals hold 1"},
      {dir / "good.csv --bogus", 2, "unknown option --bogus"},
      {dir / "good.csv --since yesterday", 2, "not a date and time: yesterday"},
      {dir / "good.csv --run", 2, "option --run needs a value"},
      {"--summary", 2, "no journal given"},
  };
  for (const Case& c : cases) {
    const Ran r = run_report(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
  }
  // The same good.csv succeeds without options, so its failures above come from the options and
  // not from the journal.
  EXPECT_EQ(run_report(dir, dir / "good.csv").status, 0);
}

TEST(KorvelReport, AValueOutOfRangeOrAnEmptyFileNameIsAUsageError) {
  TempDir dir;
  write_file(dir / "j.csv", kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 80, 1));
  // A number that wraps must not pass as a run. 4294967297 cut to 32 bits is 1, a run that j.csv
  // does hold, so a wrapped value would select it and succeed; 2147483648 is one more than a
  // signed 32-bit number holds.
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {"--run 4294967297", "--run takes a run number from 1: 4294967297"},  // 2^32 + 1
      {"--run 2147483648", "--run takes a run number from 1: 2147483648"},
      {"--run 0", "--run takes a run number from 1: 0"},
      {"--run -1", "--run takes a run number from 1: -1"},
      {"--since 2026-02-30T00:00", "not a date and time: 2026-02-30T00:00"},
      {"--until '2026-02-29 12:00'", "not a date and time: 2026-02-29 12:00"},  // not a leap year
      {"--since 2026-13-01T00:00Z", "not a date and time: 2026-13-01T00:00Z"},
      {"--until 2026-12-24T24:00+01:00", "not a date and time: 2026-12-24T24:00+01:00"},
      {"--svg ''", "--svg needs a file name"},
      {"--svg=", "--svg needs a file name"},
      {"--s ''", "--s needs a file name"},
      {"--w ''", "--w needs a file name"},
      {"--f=", "--f needs a file name"},
      {"--y '' --svg " + (dir / "a.svg"), "--y needs a file name"},
  };
  for (const Case& c : cases) {
    const Ran r = run_report(dir, dir / "j.csv " + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    // usage_error prints these two lines and no more, so the whole of standard error is compared:
    // a note or warning printed before the refusal would fail the case.
    EXPECT_EQ(r.err, "korvel-report: " + c.message + "\nTry 'korvel-report --help'.\n") << c.args;
    EXPECT_EQ(r.out, "") << c.args;  // no summary instead
  }
  // The last case names a.svg beside an empty --y, so one bad option must stop the valid output
  // next to it as well.
  EXPECT_NE(access((dir / "a.svg").c_str(), F_OK), 0);  // nothing drawn
}

TEST(KorvelReport, AnOutputThatIsAJournalIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string journal =
      kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 80, 1) +
      record_line("save", "2026-12-24T22:01:00+01:00", "3", {{JournalColumn::action, "W"}});
  write_file(dir / "night.csv", journal);
  // The link's target is relative and resolves inside the directory, so latest.csv and night.csv
  // are two names for one file. Comparing the text of the paths would not find the clash.
  ASSERT_EQ(symlink("night.csv", (dir / "latest.csv").c_str()), 0);
  // The shell expands ~ to HOME, while the other names stay relative to the same directory. In the
  // first case the journal therefore arrives as a full path and --w as night.csv, and the message
  // shows each as the program got it.
  const std::string in_home = "cd " + dir.path() + " && export HOME=" + dir.path() + " && ";
  struct Case {
    std::string args;  ///< run from the home directory
    std::string refused;
  } cases[] = {
      {"~/night.csv --s night.txt --w night.csv --f night.ft --y rescan.txt",
       "--w night.csv is the journal " + dir / "night.csv"},
      {"latest.csv --svg night.csv", "--svg night.csv is the journal latest.csv"},
      {"night.csv --y latest.csv", "--y latest.csv is the journal night.csv"},
      {"night.csv --s night.txt --w ./night.txt", "--s night.txt and --w ./night.txt"},
  };
  for (const Case& c : cases) {
    const std::string cmd = in_home + KORVEL_BINARY_DIR + "/korvel-report " + c.args + " 2>err";
    const int s = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code. A program ended by a signal counts as
    // -1 here, which cannot match the 2 expected.
    EXPECT_EQ(WIFEXITED(s) ? WEXITSTATUS(s) : -1, 2) << c.args;
    const std::string err = read_whole(dir / "err");
    // rfind with position 0 can match at the start only, so this tests that the message begins
    // with the text.
    EXPECT_EQ(err.rfind("korvel-report: " + c.refused, 0), 0u) << c.args << "\n" << err;
    EXPECT_NE(err.find(": nothing written\n"), std::string::npos) << err;
    EXPECT_EQ(read_whole(dir / "night.csv"), journal) << c.args;
    // The first case also names outputs that clash with nothing. run_report asks refused_outputs
    // before it reads a journal or opens an output, so these files must be absent too.
    for (const char* name : {"night.txt", "night.ft", "rescan.txt"}) {
      EXPECT_NE(access((dir / name).c_str(), F_OK), 0) << c.args << " wrote " << name;
    }
  }
  // As the journal guide (docs/guide/journal.md) has it now.
  const int s = std::system((in_home + KORVEL_BINARY_DIR +
                             "/korvel-report ~/night.csv --s night.txt --w night-results.csv "
                             "--f night.ft --y rescan.txt")
                                .c_str());
  EXPECT_EQ(s, 0);
  // The journal's one hit, reading 80 at 22:00:05, gives a count of 1, 80 as both the lowest and
  // the highest reading, and 22:00 as both the first and the last time.
  EXPECT_EQ(read_whole(dir / "night-results.csv"), "145.5,1,80,80,\"22:00\",\"22:00\"\r\n");
  EXPECT_EQ(read_whole(dir / "night.csv"), journal);
}

TEST(KorvelReport, AReadingTheLogCannotHoldIsNamedByEveryOutput) {
  TempDir dir;
  // 32768 is one more than a signed 16-bit number holds. The reading is refused while the journal
  // is read, before an output is made, which is why the message is the same whichever output was
  // asked for.
  for (const char* smeter : {"nan", "inf", "32768", "1e10"}) {
    write_file(dir / "j.csv", kHeader + kRun + "hit,2026-12-24T22:00:05+01:00,,,,,,,,,,145.500," +
                                  "145500," + smeter + ",1,,,,,\n" +
                                  hit("24T22:00:09", "145.500", "145500", 80, 1));
    for (const char* output : {"--s", "--w", "--f", "--y", "--svg", "--summary"}) {
      const std::string args = dir / "j.csv " + output + " " + (dir / "out.txt");
      // --summary prints to standard output and takes no file name, so its command line is built
      // without out.txt.
      const Ran r =
          run_report(dir, std::string(output) == "--summary" ? dir / "j.csv --summary" : args);
      EXPECT_EQ(r.status, 1) << smeter << " " << output;
      EXPECT_EQ(r.err, "korvel-report: " + dir / "j.csv" + ":3: damaged record (bad smeter)\n")
          << smeter << " " << output;
    }
  }
}

TEST(KorvelReport, ADamagedLastLineIsSkippedWithAWarning) {
  TempDir dir;
  const std::string whole = kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 80, 1) +
                            hit("24T22:01:05", "433.500", "433500", 40, 2);
  // Cut inside the last record, as a power cut during its write leaves it.
  for (const std::size_t cut : {std::size_t{1}, std::size_t{12}, std::size_t{40}}) {
    write_file(dir / "cut.csv", whole.substr(0, whole.size() - cut));
    const Ran r = run_report(dir, dir / "cut.csv" + " --y " + (dir / "y.txt"));
    EXPECT_EQ(r.status, 0) << cut;
    EXPECT_EQ(r.err, "korvel-report: warning: " + dir / "cut.csv" +
                         ":4: damaged last line skipped (" +
                         (cut == 1 ? "no line end" : "not a whole record") + ")\n")
        << cut;
    EXPECT_EQ(read_whole(dir / "y.txt"), "FM\r\n100\r\n145.500\r\n") << cut;
  }
}

TEST(KorvelReport, ARunAPowerCutEndedInsideARecordIsReadUpToItsDamagedLine) {
  TempDir dir;
  const std::string run2 =
      "run,2026-12-25T08:00:00+01:00,1.0.0,COM1=,,,,band.dat,3,USB,200,,,,,,,,,\n";
  // The damaged line is 4, after the header, the run and its hit. A run record follows it, so it
  // counts as the end of run 1, where a hit following it would make it an error. Run 2 is still
  // read, so 1296.200 reaches the Y file.
  write_file(dir / "j.csv", kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 80, 1) +
                                "hit,2026-12-24T22:0\n" + run2 +
                                hit("25T08:00:01", "1296.200", "1296200", 20, 1));
  const Ran r = run_report(dir, dir / "j.csv --y " + (dir / "y"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "korvel-report: warning: " + dir / "j.csv" +
                       ":4: damaged end of a run skipped (not a whole record)\n");
  EXPECT_EQ(read_whole(dir / "y"), "FM\r\n100\r\n145.500\r\n1296.200\r\n");
}

TEST(KorvelReport, SelectsByTimeAndRun) {
  TempDir dir;
  const std::string run2 =
      "run,2026-12-25T08:00:00+01:00,1.0.0,COM1=,,,,band.dat,3,USB,200,,,,,,,,,\n";
  // Runs are numbered across the journals in the order given: a.csv holds run 1 and b.csv run 2,
  // so --run 2 picks the hit of b.csv.
  write_file(dir / "a.csv", kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 80, 1) +
                                hit("24T23:30:00", "145.600", "145600", 30, 9) +
                                "end,2026-12-24T23:40:00+01:00,,,,,,,,,,,,,12,,esc,,,0\n");
  write_file(dir / "b.csv", kHeader + run2 + hit("25T08:00:01", "1296.200", "1296200", 20, 1));
  // Both bounds include their own second: the last case sets --since and --until to the hit's time
  // and still gets it. The Y file begins with the mode of the run its first hit came from: from
  // 22:31:00Z on, run 1 has only its end record, at 22:40Z, so USB stands there and not FM.
  struct Case {
    std::string args;
    std::string y;
  } cases[] = {
      {"", "FM\r\n100\r\n145.500\r\n145.600\r\n1296.200\r\n"},
      {"--run 2", "USB\r\n100\r\n1296.200\r\n"},
      {"--until 2026-12-24T23:00+01:00", "FM\r\n100\r\n145.500\r\n"},
      {"--until 2026-12-24T23:00", "FM\r\n100\r\n145.500\r\n"},  // local time: TZ below
      {"--since '2026-12-24 23:00:00+01:00'", "FM\r\n100\r\n145.600\r\n1296.200\r\n"},
      {"--since 2026-12-24T22:31:00Z", "USB\r\n100\r\n1296.200\r\n"},  // 23:31 local
      {"--run 1 --since 2026-12-24T22:00:05+01:00 --until 2026-12-24T22:00:05+01:00",
       "FM\r\n100\r\n145.500\r\n"},
  };
  // POSIX counts hours west as positive, hence the minus. The zone has to agree with the journals'
  // +01:00: zone_note_of then returns without printing, and the exact comparison of standard error
  // at the end of this test relies on that.
  testing::ScopedEnv tz("TZ", "XYZ-01");  // one hour east of UTC, as the journal
  for (const Case& c : cases) {
    const Ran r = run_report(dir, dir / "a.csv " + dir / "b.csv " + c.args + " --y " + (dir / "y"));
    EXPECT_EQ(r.status, 0) << c.args << r.err;
    EXPECT_EQ(read_whole(dir / "y"), c.y) << c.args;
  }
  // No record is that late. check_selection lets an empty selection pass when a result file is
  // asked for, so the message is the one of write_reports, about hits and not records.
  const Ran none = run_report(dir, dir / "a.csv --since 2027-01-01T00:00 --s " + (dir / "s"));
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "korvel-report: no hits selected: no result file written\n");
}

TEST(KorvelReport, SummaryNamesTheBusiestFrequenciesAndHours) {
  TempDir dir;
  std::string j = kHeader + kRun;
  // Five hits a minute apart, from 23:10 to 23:14 with readings 60 to 64, give the first row its
  // count, range and times. The sixth, after midnight, has a frequency and an hour of its own.
  for (int m = 0; m < 5; ++m) {
    j += hit("24T23:1" + std::to_string(m) + ":00", "145.500", "145500", 60 + m, m + 1);
  }
  j += hit("25T01:05:00", "144.800", "144800", 30, 7);
  write_file(dir / "j.csv", j);
  const Ran r = run_report(dir, dir / "j.csv --summary");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Hits:   6 on 2 frequencies"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  145.500       5   60-64   2026-12-24 23:10:00  2026-12-24 23:14:00\n"
                       "  144.800       1   30-30   2026-12-25 01:05:00  2026-12-25 01:05:00\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  23:00-24:00       5 hits\n  01:00-02:00       1 hit\n"),
            std::string::npos)
      << r.out;
}

// One run (hits, a hold, a save, its end) in every form korvel has written a
// journal in: the result files, the runs and the summary are the same from
// each, and names change only the summary's name column, never a result file.
TEST(KorvelReport, EveryFormOfJournalGivesTheSameFilesAndNamesTouchOnlyTheSummary) {
  using testing::kHeaderWithNames;
  using testing::named;
  const std::string id = "00000000000000d4";
  std::string opens = hit("24T22:00:20", "145.500", "145500", 60, 2);
  // Turns the hit into one that opens a hold, by filling the empty field after its 2. The text
  // ",2,," has to be there: if hit() laid out its fields differently, find would give npos and
  // replace would throw std::out_of_range.
  opens.replace(opens.find(",2,,"), 4, ",2,hold,");
  const std::vector<std::string> lines = {
      kRun,
      hit("24T22:00:05", "145.500", "145500", 40, 1),
      hit("24T22:00:06", "433.500", "433500", 20, 1),
      opens,
      record_line("hold", "2026-12-24T22:00:25+01:00", "2",
                  {{JournalColumn::frequency_mhz, "145.500"},
                   {JournalColumn::frequency_khz, "145500"},
                   {JournalColumn::smeter, "75"},
                   {JournalColumn::action, "end"},
                   {JournalColumn::dwell_ms, "5000"}}),
      record_line("save", "2026-12-24T22:01:00+01:00", "3",
                  {{JournalColumn::action, "W"}, {JournalColumn::scan_file, "night.csv"}}),
      record_line("end", "2026-12-24T22:02:00+01:00", "3",
                  {{JournalColumn::ended, "esc"}, {JournalColumn::lost, "0"}})};
  // The names of the lines above, for the form with names: the hold's as its hit's.
  const std::vector<std::string> names = {"", "Calling", "", "Calling", "Calling", "", ""};
  std::string oldest = kHeader, with_ids = kHeaderWithIds, unnamed = kHeaderWithNames,
              with_names = kHeaderWithNames;
  // names[i] belongs to lines[i], so the two lists must keep the same length and order. The
  // unnamed form is written with the names header but empty names, and must read the same as the
  // forms without that header.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    oldest += lines[i];
    with_ids += of_run(id, lines[i]);
    unnamed += named(lines[i], "", id);
    with_names += named(lines[i], names[i], id);
  }
  TempDir dir;
  struct Outputs {
    std::string summary, runs, s, w, f, y;
  };
  const auto outputs = [&](const std::string& journal) {
    // Each form overwrites the same j.csv, so the path given to the program is equal for the four
    // forms and cannot itself make two outputs differ.
    write_file(dir / "j.csv", journal);
    Outputs o;
    const Ran summary = run_report(dir, dir / "j.csv --summary");
    // EXPECT and not ASSERT: a failing ASSERT does a plain return, which does not compile in a
    // lambda that returns a value.
    EXPECT_EQ(summary.status, 0) << summary.err;
    o.summary = summary.out;
    o.runs = run_report(dir, dir / "j.csv --runs").out;
    const Ran files = run_report(dir, dir / "j.csv --s " + dir / "s.txt --w " + dir / "w.csv --f " +
                                          dir / "f.txt --y " + dir / "y.dat");
    EXPECT_EQ(files.status, 0) << files.err;
    o.s = read_whole(dir / "s.txt");
    o.w = read_whole(dir / "w.csv");
    o.f = read_whole(dir / "f.txt");
    o.y = read_whole(dir / "y.dat");
    return o;
  };
  const Outputs want = outputs(oldest);
  // Pins the baseline before the other forms are compared with it, so that outputs equally empty
  // or wrong cannot pass. The 2 counts the hits of 40 and 60; the 75 is the reading at the hold's
  // end, which raises the highest reading without counting as a hit.
  ASSERT_EQ(want.w.substr(0, want.w.find('\n')), "145.5,2,40,75,\"22:00\",\"22:00\"\r") << want.w;
  ASSERT_NE(want.summary.find("  145.500       2"), std::string::npos) << want.summary;
  for (const auto& [form, journal] :
       {std::pair{"with run ids", with_ids}, std::pair{"with names, none given", unnamed},
        std::pair{"with names", with_names}}) {
    SCOPED_TRACE(form);
    const Outputs got = outputs(journal);
    EXPECT_EQ(got.s, want.s);
    EXPECT_EQ(got.w, want.w);
    EXPECT_EQ(got.f, want.f);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.runs, want.runs);
    // Compares whole journal texts to pick out the form with names. Its summary has the extra
    // column, so only the row is looked for there; the other two must give the oldest form's
    // summary exactly.
    if (journal != with_names) {
      EXPECT_EQ(got.summary, want.summary);
    } else {
      EXPECT_NE(got.summary.find("  145.500   Calling     2"), std::string::npos) << got.summary;
    }
  }
}

TEST(KorvelReport, RunsAndSummaryShowAJournalsControlCharactersEscaped) {
  TempDir dir;
  // A scan-file name that clears the screen, a message that retitles the window.
  const std::string run =
      "run,2026-12-24T22:00:00+01:00,1.0.0,COM1=,,,,a\x1b[2J.dat,3,FM,100,,,,,,,,,\n";
  const std::string end =
      "end,2026-12-24T23:40:00+01:00,,,,,,,,,,,,,12,,error,57,x\x1b]0;owned\x07,0\n";
  write_file(dir / "j.csv", kHeader + run + hit("24T22:00:05", "145.500", "145500", 80, 1) + end);
  // write_reports passes both texts through terminal_text. The search for a raw ESC shows that
  // none got through, and the one for the escaped name shows that the name was printed and not
  // dropped.
  for (const char* option : {"--runs", "--summary"}) {
    SCOPED_TRACE(option);
    const Ran r = run_report(dir, dir / "j.csv " + option);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("a\\x1b[2J.dat"), std::string::npos) << r.out;
  }
  EXPECT_NE(run_report(dir, dir / "j.csv --runs").out.find("(x\\x1b]0;owned\\x07)"),
            std::string::npos);
}

/// A scan on the fake machine with a journal; each key's file is saved in its
/// own pass, and the journal kept as it stood right after each save.
class KeysAgainstJournal : public ::testing::Test {
 protected:
  // Runs the program over `scan_file` with steady signals on `open_mhz`. Afterwards fm.files holds
  // s.out, w.out, f.out and y.out as the keys saved them, and `journal` the records of the same
  // scan, so a test can compare the two.
  void scan(const std::string& scan_file, const std::vector<double>& open_mhz) {
    fm.files["test.dat"] = scan_file;
    sim::SimulatedRadio radio(fm, sim::steady_signals(open_mhz));
    radio.model.band.signals[0].duty_percent = 50;  // one that comes and goes
    const char keys[] = {'s', 'w', 'f', 'y'};
    std::size_t next = 0;
    bool typing = false;
    bool quit = false;
    // Plays the operator, one step at a wait: press a key, wait for the prompt, type the name, go
    // on to the next key. It refers to the locals above, so it can be used only while scan() runs.
    fm.on_wait = [&](FakeMachine& m) {
      // With next from 0 to 3 the keys fall in passes 3, 5, 7 and 9, which leaves a pass between
      // two saves. `typing` stops the same key from being pressed again while its prompt has yet
      // to appear.
      if (!typing && next < 4 && pass_count == static_cast<int32_t>(3 + 2 * next)) {
        m.press(FakeMachine::letter(keys[next]));
        typing = true;
      }
      // The name is typed only once the prompt, 18 characters long, is on the screen; until then
      // the hook does nothing more for this key.
      if (typing &&
          screen().text_at(static_cast<int>(entry_page), 24, 1, 18) == "- enter filename: ") {
        m.type(std::string(1, keys[next]) + ".out\r");
        typing = false;
        ++next;
      }
      // Esc waits for the fourth save and for pass 12, and `quit` keeps it to one press although
      // the hook may run again in that pass.
      if (next == 4 && pass_count == 12 && !quit) {
        m.press(FakeMachine::esc());
        quit = true;
      }
    };
    testing::FakeRun with;
    with.journal(journal);
    // A failing ASSERT returns from scan() only; the test that called it goes on with the failure
    // recorded.
    ASSERT_EQ(run_program(fm, "test.dat/1", with.setup()), 0);
    ASSERT_EQ(next, 4u);
  }

  /// The journal up to and including the save record of `key`.
  std::string journal_until_save(char key) const {
    const std::string action(1, static_cast<char>(std::toupper(key)));
    std::size_t at = 0;
    for (const std::string& line : journal.lines()) {
      // The 1 is for the line feed, which lines() leaves off. It is added before the test below,
      // so `at` ends just past the save record itself. With no matching save the loop runs out and
      // the whole journal is returned.
      at += line.size() + 1;
      const auto r = parse_journal_line(line);
      if (r && field(*r, JournalColumn::record) == "save" &&
          field(*r, JournalColumn::action) == action) {
        break;
      }
    }
    return journal.content.substr(0, at);
  }

  FakeMachine fm{23 * 3600.0 + 59 * 60 + 58};  // across midnight
  // Built on fm, so it must stay declared after it: members are initialised in the order of their
  // declaration.
  FakeJournal journal{fm};
};

TEST_F(KeysAgainstJournal, RebuiltFilesEqualTheKeysFilesByteForByte) {
  // 12.5 kHz steps: frequencies the file form cuts, which the journal keeps whole.
  scan("FM\r\n100\r\n145.0125\r\n145.025\r\n145.5\r\n433.5\r\n1296.2\r\n",
       {145.0125, 145.025, 145.5, 433.5, 1296.2});
  TempDir dir;
  for (const char key : {'s', 'w', 'f', 'y'}) {
    // The journal is cut at this key's save because the key's file shows the log as it stood then.
    // Later hits would change counts and times, and the rebuilt file would no longer match.
    write_file(dir / "j.csv", journal_until_save(key));
    const std::string out = dir / (std::string(1, key) + ".rebuilt");
    const Ran r = run_report(dir, dir / "j.csv --" + std::string(1, key) + " " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string keys_file = fm.files[std::string(1, key) + ".out"];
    // An empty file from the key would equal an empty rebuilt one, so the comparison below means
    // something only after this.
    ASSERT_FALSE(keys_file.empty());
    EXPECT_EQ(read_whole(out), keys_file) << key;
  }
  EXPECT_NE(fm.files["s.out"].find("145.012"), std::string::npos);
}

TEST_F(KeysAgainstJournal, AllLiftsTheScreenLogsLimits) {
  std::string file = "FM\r\n100\r\n";
  std::vector<double> open;
  // 320 frequencies 25 kHz apart, from 144.000 to 144 + 319 * 0.025 = 151.975, which is more than
  // the log on the screen takes.
  for (int i = 0; i < 320; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", 144.0 + i * 0.025);
    file += std::string(text) + "\r\n";
    open.push_back(144.0 + i * 0.025);
  }
  scan(file, open);
  ASSERT_EQ(scan_log_table.log_count, 304);
  TempDir dir;
  write_file(dir / "j.csv", journal_until_save('y'));
  ASSERT_EQ(run_report(dir, dir / "j.csv --y " + (dir / "y")).status, 0);
  EXPECT_EQ(read_whole(dir / "y"), fm.files["y.out"]);  // as the key saw it: 304 rows
  ASSERT_EQ(run_report(dir, dir / "j.csv --all --y " + (dir / "all")).status, 0);
  const std::string all = read_whole(dir / "all");
  // Two lines for the mode and the 100, then one for each of the 320 frequencies. The search below
  // finds the last of them, which lies past the 304 rows the screen's log kept.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2 + 320);
  EXPECT_NE(all.find("\r\n151.975\r\n"), std::string::npos);
}

TEST(KorvelReport, AllCountsHitsPastTheCap) {
  TempDir dir;
  std::string j = kHeader + kRun;
  for (int i = 0; i < 1200; ++i) {
    char t[32];
    // One hit a second, from 22:00:00 to 22:19:59 for i = 1199, with readings running from 10 to
    // 16 over and over.
    std::snprintf(t, sizeof t, "24T%02d:%02d:%02d", 22 + i / 3600, i / 60 % 60, i % 60);
    j += hit(t, "145.500", "145500", 10 + i % 7, i + 1);
  }
  write_file(dir / "j.csv", j);
  ASSERT_EQ(run_report(dir, dir / "j.csv --w " + (dir / "capped")).status, 0);
  ASSERT_EQ(run_report(dir, dir / "j.csv --all --w " + (dir / "all")).status, 0);
  // The cap stops the count and not the rest of the row. Hit 999 came at 22:16:38, yet the last
  // time is 22:19, the same as with --all.
  EXPECT_EQ(read_whole(dir / "capped"), "145.5,999,10,16,\"22:00\",\"22:19\"\r\n");
  EXPECT_EQ(read_whole(dir / "all"), "145.5,1200,10,16,\"22:00\",\"22:19\"\r\n");
}

TEST(KorvelReport, SvgWritesThePictureOfTheSelection) {
  TempDir dir;
  const std::string j = kHeader + kRun + hit("24T22:00:05", "145.500", "145500", 80, 1) +
                        hit("24T23:30:00", "145.600", "145600", 30, 9);
  write_file(dir / "j.csv", j);
  const Ran drawn =
      run_report(dir, dir / "j.csv --until 2026-12-24T23:00+01:00 --svg " + (dir / "a.svg"));
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(drawn.out, "");  // a picture asked for: no summary
  const std::string svg = read_whole(dir / "a.svg");
  EXPECT_EQ(testing::xml_errors(svg), "");
  // The plan's axis, with the hit before --until heard and the one after it not.
  for (const char* part : {">144.000</text>", ">146.000</text>", ">145.500</text>",
                           "2026-12-24 22:00:00 to 2026-12-24 22:00:05 (UTC+01:00)",
                           "1 hit on 1 of 81 frequencies, 1 pass, 1 run",
                           "<title>145.500 MHz\n22:00:05 to ", "run 1 started: 144.000-146.000"}) {
    // The 81 among the parts is what 25 kHz steps from 144.000 to 146.000 give with both ends
    // counted: 2000 / 25 + 1.
    EXPECT_NE(svg.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(svg.find("<title>145.600 MHz"), std::string::npos);
  EXPECT_EQ(svg.find("145.600 MHz:"), std::string::npos);  // no bar either
  // The directory "no" does not exist. write_pictures prints its own fixed words for a failed
  // write, whatever the error text was, so the whole line can be compared.
  const Ran unwritable = run_report(dir, dir / "j.csv --svg " + (dir / "no/a.svg"));
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "korvel-report: " + dir / "no/a.svg" + ": cannot be written\n");
}

// Two runs that shared a file, read in one pass for every output at once: the
// same outputs as the selection of the journal read whole, run by run.
TEST(KorvelReport, ASharedJournalReadOnceGivesEachOutputAsTheWholeReadingDoes) {
  TempDir dir;
  const std::string a = "00000000000000aa";
  const std::string b = "00000000000000bb";
  const std::string run_b =
      "run,2026-12-24T22:00:01+01:00,1.0.0,COM2=/dev/ttyUSB1,144.000,144.500,25,,21,USB,200,,,,,,,"
      ",,\n";
  std::string j = kHeaderWithIds + of_run(a, kRun) + of_run(b, run_b);
  // Every third hit goes to run b and the frequency alternates, so each run has hits on both
  // frequencies. The seconds jump about, with hit 4 at 22:02:52 and hit 5 at 22:02:05, so the
  // records of one run are not in order of time.
  for (int i = 0; i < 40; ++i) {
    char t[16];
    std::snprintf(t, sizeof t, "24T22:%02d:%02d", 1 + i / 4, (i * 13) % 60);
    j += of_run(i % 3 == 0 ? b : a, hit(t, i % 2 ? "145.500" : "144.250",
                                        i % 2 ? "145500" : "144250", 10 + i, 1 + i / 8));
  }
  j += of_run(
      a, record_line("end", "2026-12-24T22:12:00+01:00", "5", {{JournalColumn::ended, "esc"}}));
  write_file(dir / "j.csv", j);
  const Journals whole = read_journals({dir / "j.csv"});
  for (const std::string& run :
       {std::string(""), std::string(" --run 1"), std::string(" --run 2")}) {
    SCOPED_TRACE(run);
    Selection selection;
    // Takes the last character as the run number, which works for numbers of one digit.
    if (!run.empty()) selection.run = run.back() - '0';
    const Selected s = select_records(whole, selection);
    ASSERT_GT(s.hits.size(), 0u);
    const Ran r = run_report(dir, dir / "j.csv" + run + " --summary --svg " + (dir / "a.svg") +
                                      " --w " + (dir / "a.w") + " --all --s " + (dir / "a.s"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The program escapes its summary with terminal_text and summary_text does not; they are equal
    // because nothing in this journal needs escaping.
    EXPECT_EQ(r.out, summary_text(s));
    // The picture as drawn alone, of the selection's hits.
    const std::string svg = read_whole(dir / "a.svg");
    EXPECT_EQ(testing::xml_errors(svg), "");
    // The space in front keeps a longer number from matching: "4 hits" would also be found in "14
    // hits".
    EXPECT_NE(svg.find(" " + std::to_string(s.hits.size()) + " hits on 2 of "), std::string::npos);
    // Drawn again with no other output asked for: the picture must not depend on what else the one
    // reading feeds.
    ASSERT_EQ(run_report(dir, dir / "j.csv" + run + " --svg " + (dir / "alone.svg")).status, 0);
    EXPECT_EQ(svg, read_whole(dir / "alone.svg"));
    FakeMachine disk;
    testing::FakeDiskReportMachine m(disk);
    // The `true` matches the --all of the command line above, which holds for both result files
    // although it stands between them.
    const std::vector<LogRow> log = rebuild_log(s, true, m);
    ASSERT_EQ(write_result_file(s, log, 'W', "a.w", m), "");
    ASSERT_EQ(write_result_file(s, log, 'S', "a.s", m), "");
    EXPECT_EQ(read_whole(dir / "a.w"), disk.files["a.w"]);
    EXPECT_EQ(read_whole(dir / "a.s"), disk.files["a.s"]);
  }
  // The runs read apart: run 1 is the FM run of id a, run 2 the USB run of id b.
  ASSERT_EQ(whole.runs.size(), 2u);
  EXPECT_EQ(field(whole.runs[1].record, JournalColumn::mode), "USB");
  // Hits 0, 3, 6 and so on to 39 are the 14 of run b, which leaves 26 for run a; the sum shows
  // that none was lost or read twice.
  EXPECT_EQ(whole.runs[0].hits.size() + whole.runs[1].hits.size(), 40u);
  EXPECT_EQ(whole.runs[1].hits.size(), 14u);  // every third
}

}  // namespace
}  // namespace korvel
