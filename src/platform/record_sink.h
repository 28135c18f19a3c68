// Where a run's records go as they happen: a file that is only appended to, a
// broker, a database. The sink knows nothing of what a record holds (the form
// does, journal/record_form.h): it takes each one whole and delivers it.
//
// Every operation that can fail returns 0 or an error code of errors.h; the
// writer above counts what was lost and never stops the scan for it. A sink
// that delivers later, on a thread of its own, takes a record at once and
// says afterwards what it could not deliver (dropped) and what went wrong
// (take_notice).
#pragma once

#include <string>
#include <string_view>

namespace korvel {

struct RecordSink {
  virtual ~RecordSink() = default;
  /// Writes `header` as the first line when the place holds nothing yet and
  /// the form has a header (a CSV file), unless another run sharing it has
  /// written one since; 0 when it is there or not needed.
  virtual int start(std::string_view header) {
    (void)header;
    return 0;
  }
  /// Takes one whole record, line end included, in one write.
  virtual int append(std::string_view record) = 0;
  /// Pushes what was taken to the disk (a file); 0 for a sink without one.
  virtual int sync() { return 0; }
  /// A message for row 24 not yet shown ("- MQTT connection lost"), taken by
  /// the call; "" for none.
  virtual std::string take_notice() { return ""; }
  /// Records taken but not delivered since (a queue that overflowed).
  virtual long dropped() { return 0; }
  /// At the end of the program: delivers what is still held within a bounded
  /// wait, says on standard error what never got there, and returns how many
  /// records that is when their loss should fail the run (a journal file).
  virtual long close() { return 0; }
};

}  // namespace korvel
