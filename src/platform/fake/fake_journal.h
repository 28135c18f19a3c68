// A journal file (or a broker's stand-in) for tests: in memory, on the
// FakeMachine's virtual clock, with faults on any append or push. A test
// hands it to its run (testing/fake_run.h), which writes it in the form its
// flags say.
//
//     FakeMachine fm;
//     FakeJournal journal(fm);
//     journal.append_fault = [](int n) { return n >= 3 ? 61 : 0; };  // disk full from the 3rd
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/fake_machine.h"
#include "platform/record_host.h"
#include "platform/record_sink.h"

namespace korvel {

class FakeJournal : public RecordSink, public RecordHost {
 public:
  /// On `fm`'s clock; the virtual clock's first day is `date` at UTC `offset`.
  explicit FakeJournal(FakeMachine& fm, std::string date = "2026-12-24",
                       std::string offset = "+01:00");
  FakeJournal(const FakeJournal&) = delete;
  FakeJournal& operator=(const FakeJournal&) = delete;

  std::string content;               ///< every byte appended, in order
  std::vector<std::string> records;  ///< each append, as the sink received it
  std::vector<double> append_times;  ///< virtual times of the appends that succeeded
  std::vector<double> sync_times;    ///< virtual times of the pushes that succeeded
  int failed_appends = 0;            ///< appends refused by append_fault
  /// The code for append number n (1 = the first), 0 to let it through.
  std::function<int(int n)> append_fault;
  /// The code for push number n, 0 to let it through.
  std::function<int(int n)> sync_fault;
  /// The columns of the older header the file began with (its records keep that
  /// form); 0 for the newest form.
  std::size_t form_columns = 0;

  // JSON lines (a .jsonl journal, a broker's stand-in) naming a station;
  // row-24 notices handed out one a call, records dropped later.
  bool json = false;
  std::string station_text;
  std::vector<std::string> notices;
  long dropped_count = 0;

  /// Lines of the content (without their line ends).
  std::vector<std::string> lines() const;

  /// An append (also for append_fault) when the content is empty; else nothing.
  int start(std::string_view header) override;
  int append(std::string_view record) override;
  int sync() override;
  std::string local_date_time() override;
  /// "0000000000000001", "0000000000000002", ... in the order asked.
  std::string new_run_id() override;
  std::string take_notice() override;
  long dropped() override { return dropped_count; }

 private:
  FakeMachine& fm_;
  std::string date_;
  std::string offset_;
  double first_clock_;  ///< the time of day when the machine's clock read 0
  int appends_ = 0;
  int syncs_ = 0;
  unsigned run_ids_ = 0;
};

}  // namespace korvel
