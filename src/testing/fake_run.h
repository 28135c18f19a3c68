// What a test gives its run beyond the fake machine: the journal file and a
// broker's stand-in (FakeJournal, each written in the form its flags say),
// the lockout file and the hold, as RunSetup carries them to run_program.
//
//     FakeJournal journal(fm);
//     FakeRun run;
//     run.journal(journal).hold(2);
//     run_program(fm, "test.dat/1", run.setup());
#pragma once

#include <memory>
#include <vector>

#include "journal/record_writer.h"
#include "platform/fake/fake_journal.h"
#include "platform/fake/fake_lockout_file.h"
#include "program/run_setup.h"

namespace korvel::testing {

/// The writer of a FakeJournal's records, as a run has it (the form its flags say).
inline RecordWriter writer_of(FakeJournal& j, const RecordWriter* same_run_as = nullptr) {
  return RecordWriter(j, j.json ? json_form(j.station_text) : csv_form(!j.older_form), j,
                      same_run_as);
}

class FakeRun {
 public:
  /// The file journal: CSV (without run ids when older_form), JSON when json.
  FakeRun& journal(FakeJournal& j) { return output(j, j.json); }
  /// A broker's stand-in: JSON naming its station; its records share the run id of one before.
  FakeRun& published(FakeJournal& j) { return output(j, true); }
  FakeRun& lockout(FakeLockoutFile& f) {
    setup_.steering.lockout = &f;
    return *this;
  }
  FakeRun& hold(double seconds) {
    setup_.steering.hold_seconds = seconds;
    return *this;
  }
  FakeRun& hold_max(double seconds) {
    setup_.steering.hold_max_seconds = seconds;
    return *this;
  }
  /// The broker's commands (the control setting), as a test offers them.
  FakeRun& commands(CommandQueue& q) {
    setup_.steering.commands = &q;
    return *this;
  }
  const RunSetup& setup() const { return setup_; }

 private:
  FakeRun& output(FakeJournal& j, bool json) {
    auto form = json ? json_form(j.station_text) : csv_form(!j.older_form);
    const RecordWriter* before = writers_.empty() ? nullptr : writers_.back().get();
    writers_.push_back(std::make_unique<RecordWriter>(j, std::move(form), j, before));
    setup_.outputs.push_back(writers_.back().get());
    return *this;
  }

  std::vector<std::unique_ptr<RecordWriter>> writers_;
  RunSetup setup_;
};

}  // namespace korvel::testing
