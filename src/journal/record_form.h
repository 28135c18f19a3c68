// How a record is written out: the journal's CSV line (with a header, in the
// form its file began with) or one JSON object a line naming the station (a
// .jsonl journal, a broker). An output that needs another text (a database's
// line protocol) brings a form of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "journal/journal_record.h"

namespace korvel {

struct RecordForm {
  virtual ~RecordForm() = default;
  /// The first line of an empty place, without its line end; "" for none.
  virtual std::string_view header() const { return ""; }
  /// False for a journal begun without the run_id column: its records keep that form.
  virtual bool run_ids() const { return true; }
  /// The record's text with its line end; "" for a record the form leaves out.
  virtual std::string text(const JournalRecord& r) const = 0;
};

/// The CSV form with `columns` columns: one of kJournalForms (the newest for
/// any other number), for a journal that began in an older form.
std::unique_ptr<RecordForm> csv_form(std::size_t columns = kJournalColumns);
/// The JSON form, every object naming `station`.
std::unique_ptr<RecordForm> json_form(std::string station);

}  // namespace korvel
