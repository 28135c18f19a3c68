/*
 * Turns a selection into the text of the run list. runs_text walks the selected runs in order and
 * builds a block for each from the run's own record, the figures counted for it inside the
 * selection, and its saves. run_ending supplies the closing words of a block's first line and
 * reads nothing but the run's end record.
 */
#include "report/run_list.h"

#include <cstdio>

#include "report/counted.h"
#include "report/plan_text.h"

namespace korvel {
namespace {

using C = JournalColumn;

std::string stamp(const JournalTime& t) {
  return t.date + " " + t.time;
}

}  // namespace

std::string run_ending(const JournalRun& run) {
  if (!run.end) return "no end record: killed, cut off or still running";
  const JournalRecord& e = *run.end;
  std::string text = field(e, C::ended);
  if (!field(e, C::code).empty()) text += " " + field(e, C::code);
  if (!field(e, C::message).empty()) text += " (" + field(e, C::message) + ")";
  // An empty field and "0" both mean nothing to report, so the ending stays short.
  if (!field(e, C::lost).empty() && field(e, C::lost) != "0") {
    text += ", " + field(e, C::lost) + " records lost";
  }
  return text;
}

std::string runs_text(const Selected& selected) {
  std::string out;
  char line[400];
  for (std::size_t i = 0; i < selected.runs.size(); ++i) {
    const JournalRun& run = *selected.runs[i];
    // run_info runs parallel to runs: entry i holds what the selection kept of run i.
    const RunInSelection& in = selected.run_info[i];
    std::snprintf(line, sizeof line, "Run %d  %s to %s, %s\n", run.number,
                  stamp(run.started).c_str(), stamp(in.last).c_str(), run_ending(run).c_str());
    out += line;
    out += "       " + plan_text(run) + "\n";
    out += "       " + counted(in.passes_in_window(), "pass", "passes") + ", " +
           counted(in.hits, "hit", "hits");
    if (in.on_air.any()) out += ", " + on_air_text(in.on_air.ms) + " on air";
    // The first line shows the run's own start even when the selection begins later; this adds
    // that later time.
    if (!in.from_start) out += " (selected from " + stamp(in.first) + ")";
    out += "; from " + run.source + "\n";
    for (const SelectedSave& s : in.saves) {
      std::snprintf(line, sizeof line, "       save %d: %s %s pass %d %s\n", s.number,
                    s.action.c_str(), stamp(s.when).c_str(), s.pass,
                    s.file.empty() ? "(no file name in this journal)" : s.file.c_str());
      out += line;
    }
  }
  if (selected.runs.size() > 1 && selected.plans_differ()) {
    out += "The runs scanned different plans.\n";
  }
  return out;
}

}  // namespace korvel
