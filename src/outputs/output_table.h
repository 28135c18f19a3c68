// The run's outputs: one row each, opened from the settings that are set, in
// the table's order, before the terminal and the port (a run that cannot keep
// its journal never starts). Each gets a RecordWriter, the observer that
// writes the run's records to it; the records of one run share its run id.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "journal/record_writer.h"
#include "outputs/output.h"
#include "platform/record_host.h"

namespace korvel {

/// Every output, in the order their records are written.
std::span<const OutputRow> output_rows();

class Outputs {
 public:
  /// Opens the output of every row whose setting is set; false after a
  /// message on `err` when one cannot be opened.
  bool open(std::span<const OutputRow> rows, RecordHost& host, std::FILE* err);
  /// The observers of the open outputs, in the rows' order.
  std::vector<ScanObserver*> observers() const;
  /// The commands an output takes for the scan; nullptr when none does.
  CommandQueue* commands() const { return commands_.get(); }
  /// Closes every output once the run is over (each says on standard error
  /// what it could not deliver); the records lost whose loss fails the run.
  long close();

 private:
  struct Opened {
    std::unique_ptr<RecordSink> sink;  ///< outlives its writer
    std::unique_ptr<RecordWriter> writer;
    std::unique_ptr<ScanObserver> observer;  ///< an output that is an observer of its own
  };
  std::vector<Opened> opened_;
  RecordWriter* notes_ = nullptr;  ///< the writer of the row that keeps notes
  std::shared_ptr<CommandQueue> commands_;
};

}  // namespace korvel
