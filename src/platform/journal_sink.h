// Where the journal's records go: a file on the host that is only appended to,
// or a broker that publishes them (the mqtt setting).
//
// The sink knows nothing of the records: it appends each one whole with one
// write, pushes them to the disk when asked, tells the local date and gives
// each run an id. Other runs, in other processes or on other machines, may
// append to the same file at the same time. Every operation that can fail
// returns 0 or an error code of errors.h; the journal above counts what was
// lost and never stops the scan for it.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

struct JournalSink {
  virtual ~JournalSink() = default;
  /// True while nothing has been seen in the file: the header goes first.
  virtual bool empty() = 0;
  /// True when the file began with the header of a journal without run ids:
  /// its records keep that form.
  virtual bool without_run_ids() = 0;
  /// Writes `header` as the file's first line, unless another run sharing the
  /// file has written one since it was seen empty.
  virtual int start_file(std::string_view header) = 0;
  /// Appends one whole record in one write.
  virtual int append(std::string_view record) = 0;
  /// Pushes what was appended to the disk.
  virtual int sync() = 0;
  /// Local date and time now, ISO 8601 with the UTC offset: 2026-12-24T01:02:03+01:00.
  virtual std::string local_date_time() = 0;
  /// A new run's id: 16 hex digits, not shared by any other run of any machine.
  virtual std::string new_run_id() = 0;

  // --- the JSON form (a .jsonl file, a broker): one object a line, no header
  /// True when the records go out as JSON objects.
  virtual bool json_lines() { return false; }
  /// The station named in every JSON record.
  virtual std::string station() { return ""; }
  /// A message for row 24 that the sink has not yet had shown ("- MQTT connection
  /// lost"), taken by the call; "" for none.
  virtual std::string take_notice() { return ""; }
  /// Records that append took but could not deliver later (an overflowing queue).
  virtual long dropped() { return 0; }
};

}  // namespace korvel
