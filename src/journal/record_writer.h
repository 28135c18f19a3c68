// The run's records as they happen, in a form (CSV, JSON, ...) to a sink (a
// file, a broker, ...): the journal file keeps every hit on disk, so that a
// closed terminal, kill -9 or a power cut loses at most the last second, and
// the live outputs get the same records.
//
// An observer of the scan, one for each output the run has. One write per
// record; the sink is pushed to the disk at most once a second (at once for a
// line or end record and before the scan waits in a dialog). A failed write
// never stops the scan: the record is counted as lost, the fault is shown on
// row 24 for 2 s at most once a minute, and later records are tried again;
// what the sink has to say (a broker gone) is shown there too. A notice never
// waits: it stands in for the live line after each step while the scan and
// the keys go on. Every record carries the run's id (unless the form is a journal
// begun without them), so that runs of other processes may append to the
// same file at the same time.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "control/standing_notice.h"
#include "journal/journal_record.h"
#include "journal/record_form.h"
#include "observe/scan_observer.h"
#include "platform/record_host.h"
#include "platform/record_sink.h"

namespace korvel {

class RecordWriter : public ScanObserver {
 public:
  /// With `same_run_as`, a writer added before this one whose run id this
  /// one's records share (a broker's copy of a file's records).
  RecordWriter(RecordSink& sink, std::unique_ptr<RecordForm> form, RecordHost& host,
               const RecordWriter* same_run_as = nullptr)
      : sink_(sink), form_(std::move(form)), host_(host), same_run_as_(same_run_as) {}

  /// The run record: the plan, the mode and the dwell as the scan uses them.
  void run_start(const RunStart& run) override;
  /// A hit record, dated by its own time of day.
  void hit(const Hit& hit) override;
  /// A hold record, a held hit's reading or its end.
  void hold(const HoldChange& change) override;
  /// A save record: the key's letter, the time the file took as its end time,
  /// the file name typed in the scan_file column.
  void saved_to(const std::string& action, const std::string& saved_time, int32_t pass,
                const std::string& file_name) override;
  /// A line record: the line lost or back, pushed to the disk at once.
  void line(const LineChange& change) override;
  /// A lockout record: the frequency and its source, file or key.
  void lockout(const Lockout& lockout) override;
  /// A command record: the command, who sent it and the result, its frequency.
  void command(const Command& command) override;
  /// A clip record: the hit's sound, its file relative to the clips folder.
  void clip(const Clip& clip) override;
  /// Pushes the file to the disk when a second has passed since the last push,
  /// and shows a write fault when one is due.
  void tick() override;
  /// Pushes what was written to the disk now.
  void before_wait() override;
  /// The end record (only after a run record), pushed to the disk at once.
  void run_end(const RunEnd& end) override;

  /// An output record: what the output of setting `key` said on row 24 (a
  /// server gone), pushed to the disk at once.
  void output_note(std::string_view key, std::string_view text);
  /// An output record of a clip that the output of setting `key` could not
  /// write: dated by the clip's start, with its frequency, pass and length,
  /// and `text` ("clip lost: ..."); pushed to the disk at once.
  void clip_lost(std::string_view key, const Clip& clip, std::string_view text);
  /// Also writes what this writer's sink says to `journal`'s records.
  void notes_to(RecordWriter& journal, std::string_view key) {
    notes_to_ = &journal;
    key_ = key;
  }

  /// This run's id ("" before the run record or in a journal without run ids).
  const std::string& run_id() const { return run_id_; }

 private:
  std::string date_time_at(const std::string& time_text);
  void push_if_due(bool now);
  void write_record(JournalRecord& r);

  RecordSink& sink_;
  std::unique_ptr<RecordForm> form_;
  RecordHost& host_;
  const RecordWriter* same_run_as_;
  RecordWriter* notes_to_ = nullptr;  ///< the journal, for another output's notices
  std::string_view key_;              ///< this output's setting, in those notices
  bool running_ = false;              ///< a run record was tried; the end record follows
  bool started_ = false;              ///< the sink has its header (or needs none)
  std::string run_id_;                ///< in every record of the run, so runs may share the file
  long lost_ = 0;
  bool dirty_ = false;  ///< appended since the last push
  double last_sync_ = -std::numeric_limits<double>::infinity();
  int fault_ = 0;  ///< a code not yet shown
  double last_fault_shown_ = -std::numeric_limits<double>::infinity();
  StandingNotice notice_;  ///< on row 24 after each step while it stands
};

}  // namespace korvel
