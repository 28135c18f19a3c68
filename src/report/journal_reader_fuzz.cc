// Feeds arbitrary bytes to korvel-report as a journal. Whatever the file
// holds, the reader either refuses it with the file and line or gives runs
// whose every hit the log, the result files, the picture and the summary take
// without an error of their own; anything else aborts.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "report/band_svg.h"
#include "report/band_tally.h"
#include "report/journal_reader.h"
#include "report/rebuild.h"
#include "report/report_machine.h"
#include "report/summary.h"
#include "report/xml_text.h"

namespace korvel {
namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "journal-reader invariant broken: %s\n", what);
  std::abort();
}

long count_of(const std::string& text, const std::string& part) {
  long n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

void check_runs(const Journals& j) {
  for (std::size_t i = 0; i < j.runs.size(); ++i) {
    const JournalRun& run = j.runs[i];
    check(run.number == static_cast<int>(i) + 1, "runs count from 1");
    check(!run.moments.empty(), "a run has at least its run record");
    for (const JournalHit& h : run.hits) {
      check(std::isfinite(h.khz) && h.khz > 0 && h.khz < 10'000'000, "a frequency in range");
      check(std::isfinite(h.smeter) && std::nearbyint(h.smeter) >= -32768 &&
                std::nearbyint(h.smeter) <= 32767,
            "a reading the log holds");
      check(h.pass >= 0, "a pass from 0");
    }
  }
}

/// A disk that takes every file whole.
class SinkDiskMachine final : public ReportMachine {
 public:
  int file_open_write(const std::string&, int& handle) override {
    handle = 1;
    return 0;
  }
  int file_open_read(const std::string&, int&) override { return kFileNotFound; }
  int file_write(int, std::string_view) override { return 0; }
  int file_read(int, std::size_t, std::string& out) override {
    out.clear();
    return 0;
  }
  void file_close(int) override {}
};

/// The band picture of the selection, the journal read as korvel-report reads it.
std::string picture_of(const std::string& path, const Selection& selection) {
  BandTally band;
  Selector selector(selection, {&band});
  const Journals read = read_journals({path}, selector);
  return band_svg(band.data(selector.selected(read)));
}

/// The hit records among hit and hold records: a hold's records are no hit more.
long hits_of(const std::vector<JournalHit>& hits) {
  return static_cast<long>(std::count_if(
      hits.begin(), hits.end(), [](const JournalHit& h) { return h.kind == HitKind::hit; }));
}

void check_outputs(const Selected& selected, const std::string& svg) {
  SinkDiskMachine machine;
  // The screen log's limits, and every hit counted without them.
  const std::vector<LogRow> log = rebuild_log(selected, false, machine);
  check(log.size() <= 304, "at most 304 rows");
  for (const LogRow& r : log) check(r.hits >= 1 && r.hits <= 999, "hits counted 1..999");
  const std::vector<LogRow> all = rebuild_log(selected, true, machine);
  long counted = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    counted += all[i].hits;
    if (i > 0) check(all[i - 1].khz < all[i].khz, "rows ascending by frequency");
  }
  check(counted == hits_of(selected.hits), "--all counts every hit");
  if (!selected.hits.empty()) {
    for (const char key : {'S', 'W', 'F', 'Y'}) {
      check(write_result_file(selected, log, key, "out", machine).empty(), "a result file written");
    }
  }
  check(svg.rfind("<?xml", 0) == 0 && svg.size() >= 7 && svg.substr(svg.size() - 7) == "</svg>\n",
        "a whole picture");
  // Every character of the picture is one XML holds: making it text replaces none.
  const std::string replacement = "\xEF\xBF\xBD";
  check(count_of(xml_text(svg), replacement) == count_of(svg, replacement),
        "no character XML cannot hold");
  const std::string summary = summary_text(selected);
  check(summary.rfind(selected.hits.empty() ? "No hits selected." : "Plan:", 0) == 0, "a summary");
}

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvel;
  // The reader takes paths: the bytes as a file in memory.
  const int fd = memfd_create("journal", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  Journals journals;
  try {
    journals = read_journals({path});
  } catch (const JournalError& e) {
    close(fd);
    check(std::string(e.what()).rfind(path + ":", 0) == 0, "a refusal names the file");
    return 0;
  }
  check_runs(journals);
  Selection selection;
  const Selected every = select_records(journals, selection);
  long hits = 0;
  for (const JournalRun& run : journals.runs) hits += hits_of(run.hits);
  check(hits_of(every.hits) == hits, "no selection keeps every hit");
  check_outputs(every, picture_of(path, selection));
  if (!journals.runs.empty()) {
    // One run, from its first moment on.
    selection.run = static_cast<int>(journals.runs.size());
    selection.since = journals.runs.back().moments.front().when.utc;
    check_outputs(select_records(journals, selection), picture_of(path, selection));
  }
  close(fd);
  return 0;
}
