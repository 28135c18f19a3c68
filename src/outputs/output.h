// An output of the run: where its records go as they happen (a file, a
// broker, a database) and the form they take there. Each output is one file
// with its opener, and one row in output_table.cc naming its setting.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "control/remote_commands.h"
#include "journal/record_form.h"
#include "journal/record_writer.h"
#include "observe/scan_observer.h"
#include "platform/record_sink.h"

namespace korvel {

/// Where an output that is an observer of its own says what it shows on row
/// 24 (a server gone): the journal's output records, once notes_to hands it the journal.
struct OutputNotes {
  RecordWriter* journal = nullptr;
  std::string_view key;
  void say(std::string_view text) const {
    if (journal != nullptr) journal->output_note(key, text);
  }
};

/// An output once open: its sink and the form of its records, or an
/// observer of its own that does more than write records (the clips).
struct OpenOutput {
  std::unique_ptr<RecordSink> sink;
  std::unique_ptr<RecordForm> form;
  std::unique_ptr<ScanObserver> observer;
  /// The commands an output takes for the scan (the broker, with the control setting).
  std::shared_ptr<CommandQueue> commands;
  /// Hands such an observer the journal's writer, for its notes (when there is a journal).
  std::function<void(RecordWriter& journal)> notes_to;
};

/// Opens the output its setting's `value` names (never empty); false with the
/// line for standard error in `message` (never a password) when it cannot.
using OutputOpener = bool (*)(const std::string& value, OpenOutput& out, std::string& message);

struct OutputRow {
  std::string_view key;  ///< the setting that asks for it ("journal")
  OutputOpener open;
  bool keeps_notes = false;  ///< the other outputs' row-24 notices go into its records
};

}  // namespace korvel
