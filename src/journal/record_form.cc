/*
 * Turns a journal record into the text its sink takes, a CSV line or a JSON object, behind the one
 * RecordForm interface that the two factories at the end hand out.
 */
#include "journal/record_form.h"

#include <utility>

#include "journal/journal_json.h"

namespace korvel {
namespace {

class CsvForm : public RecordForm {
 public:
  explicit CsvForm(std::size_t columns) : columns_(columns) {}
  std::string_view header() const override { return journal_header(columns_); }
  // Follows from the width: only forms wider than the oldest one have the run id column.
  bool run_ids() const override { return columns_ > kJournalColumnsWithoutRunId; }
  std::string text(const JournalRecord& r) const override { return journal_line(r, columns_); }

 private:
  std::size_t columns_;
};

class JsonForm : public RecordForm {
 public:
  explicit JsonForm(std::string station) : station_(std::move(station)) {}
  // Only the text is overridden; header and run ids stay as RecordForm defines them.
  std::string text(const JournalRecord& r) const override {
    return journal_json(r, station_) + "\n";
  }

 private:
  std::string station_;
};

}  // namespace

std::unique_ptr<RecordForm> csv_form(std::size_t columns) {
  // A count is kept only when its header maps back to that same count; one that matches no known
  // form falls back to the newest, so header and rows always agree.
  return std::make_unique<CsvForm>(
      journal_form_of(journal_header(columns)) == columns ? columns : kJournalColumns);
}

std::unique_ptr<RecordForm> json_form(std::string station) {
  return std::make_unique<JsonForm>(std::move(station));
}

}  // namespace korvel
