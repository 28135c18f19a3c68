#include "journal/record_form.h"

#include <utility>

#include "journal/journal_json.h"

namespace korvel {
namespace {

class CsvForm : public RecordForm {
 public:
  explicit CsvForm(bool with_run_ids) : with_run_ids_(with_run_ids) {}
  std::string_view header() const override {
    return with_run_ids_ ? kJournalHeader : kJournalHeaderWithoutRunId;
  }
  bool run_ids() const override { return with_run_ids_; }
  std::string text(const JournalRecord& r) const override {
    return journal_line(r, with_run_ids_ ? kJournalColumns : kJournalColumnsWithoutRunId);
  }

 private:
  bool with_run_ids_;
};

class JsonForm : public RecordForm {
 public:
  explicit JsonForm(std::string station) : station_(std::move(station)) {}
  std::string text(const JournalRecord& r) const override {
    return journal_json(r, station_) + "\n";
  }

 private:
  std::string station_;
};

}  // namespace

std::unique_ptr<RecordForm> csv_form(bool with_run_ids) {
  return std::make_unique<CsvForm>(with_run_ids);
}

std::unique_ptr<RecordForm> json_form(std::string station) {
  return std::make_unique<JsonForm>(std::move(station));
}

}  // namespace korvel
