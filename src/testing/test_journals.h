// Small journals for the report's tests: the lines a scan writes, and the
// journals read back from them.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "journal/journal_record.h"
#include "report/journal_reader.h"
#include "report/report_machine.h"
#include "testing/real_test_support.h"

namespace korvel::testing {

/// What korvel-report printed and its exit status.
struct ReportResult {
  int status = 0;
  std::string out;
  std::string err;
};

/// The built korvel-report with these arguments (a shell command line tail),
/// its output and errors caught in `dir`.
inline ReportResult run_report(const TempDir& dir, const std::string& args) {
  const std::string cmd = std::string(KORVEL_BINARY_DIR) + "/korvel-report " + args + " >" +
                          (dir / "out") + " 2>" + (dir / "err");
  const int s = std::system(cmd.c_str());
  return {WIFEXITED(s) ? WEXITSTATUS(s) : -1, read_whole(dir / "out"), read_whole(dir / "err")};
}

/// Journals of the form without run ids (one run after the other), as
/// korvel wrote them before the run_id column; kWithIds for the other form.
inline const std::string kHeader = std::string(kJournalHeaderWithoutRunId) + "\n";
/// A run of 144.000-146.000 MHz in 25 kHz steps, FM, started 22:00 an hour east of UTC.
inline const std::string kRun =
    "run,2026-12-24T22:00:00+01:00,1.0.0,COM1=/dev/ttyUSB0,144.000,146.000,25,,81,FM,100,,,,,,,,,"
    "\n";

/// The header of journals whose records name their run (the run_id column, as
/// korvel wrote them before the name and priority columns).
inline const std::string kHeaderWithIds =
    std::string(journal_header(kJournalColumnsWithRunId)) + "\n";

/// The header of journals with the name and priority columns, as korvel writes them now.
inline const std::string kHeaderWithNames = std::string(kJournalHeader) + "\n";

/// A line of the form without run ids (kRun, hit(), record_line()) in the form
/// with names: its run id (may be ""), name and priority mark added.
inline std::string named(const std::string& line, const std::string& name,
                         const std::string& id = "", const std::string& priority = "") {
  return line.substr(0, line.size() - 1) + "," + id + "," + name + "," + priority + "\n";
}

/// A line of the form without run ids (kRun, hit(), record_line()) with the run id added.
inline std::string of_run(const std::string& id, const std::string& line) {
  return line.substr(0, line.size() - 1) + "," + id + "\n";
}

/// A hit record at "24T22:00:05" (day of December 2026 and time, an hour east of UTC).
inline std::string hit(const std::string& time, const std::string& mhz, const std::string& khz,
                       double smeter, int pass) {
  char reading[32];
  std::snprintf(reading, sizeof reading, "%g", smeter);
  return "hit,2026-12-" + time + "+01:00,,,,,,,,,," + mhz + "," + khz + "," + reading + "," +
         std::to_string(pass) + ",,,,,\n";
}

/// The hit record of a hold (the hold setting): hit() with its time on air, `ms`
/// as written, in the dwell_ms column.
inline std::string held_hit(const std::string& time, const std::string& mhz, const std::string& khz,
                            double smeter, int pass, const std::string& ms) {
  std::string line = hit(time, mhz, khz, smeter, pass);
  return line.replace(line.find(",," + mhz + ","), 2, "," + ms + ",");
}

/// A record of `kind` ("save", "end", ...) at "2026-12-24T22:01:00+01:00" with
/// its pass column and the columns given.
inline std::string record_line(
    const std::string& kind, const std::string& time, const std::string& pass,
    std::initializer_list<std::pair<JournalColumn, std::string>> more = {}) {
  JournalRecord r;
  field(r, JournalColumn::record) = kind;
  field(r, JournalColumn::time) = time;
  field(r, JournalColumn::pass) = pass;
  for (const auto& [column, text] : more) field(r, column) = text;
  return journal_line(r, kJournalColumnsWithoutRunId);
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

/// The journals of these texts, read from files j1.csv, j2.csv, ... in `dir`.
inline Journals read_texts(const TempDir& dir, const std::vector<std::string>& texts) {
  std::vector<std::string> paths;
  for (const std::string& text : texts) {
    paths.push_back(dir / ("j" + std::to_string(paths.size() + 1) + ".csv"));
    write_file(paths.back(), text);
  }
  return read_journals(paths);
}

/// A report machine whose disk is a fake machine's, with its faults.
class FakeDiskReportMachine final : public ReportMachine {
 public:
  explicit FakeDiskReportMachine(Machine& disk) : disk_(disk) {}
  int file_open_write(const std::string& name, int& handle) override {
    return disk_.file_open_write(name, handle);
  }
  int file_open_read(const std::string& name, int& handle) override {
    return disk_.file_open_read(name, handle);
  }
  int file_write(int handle, std::string_view bytes) override {
    return disk_.file_write(handle, bytes);
  }
  int file_read(int handle, std::size_t n, std::string& out) override {
    return disk_.file_read(handle, n, out);
  }
  void file_close(int handle) override { disk_.file_close(handle); }

 private:
  Machine& disk_;
};

}  // namespace korvel::testing
