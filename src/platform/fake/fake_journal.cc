/*
 * Holds a journal in memory, timed by the fake machine's clock. Each append or push first asks the
 * test's fault function, and a nonzero code is returned with only the attempt counted. A header
 * goes through the same append, so it takes a number too.
 */
#include "platform/fake/fake_journal.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/iso_time.h"
#include "base/lines.h"

namespace korvel {

FakeJournal::FakeJournal(FakeMachine& fm, std::string date, std::string offset)
    : fm_(fm),
      date_(std::move(date)),
      offset_(std::move(offset)),
      first_clock_(fm.clock_seconds() - fm.now()) {}

std::string FakeJournal::take_notice() {
  if (notices.empty()) return "";
  std::string notice = notices.front();
  notices.erase(notices.begin());
  return notice;
}

std::vector<std::string> FakeJournal::lines() const {
  return split_lines(content);
}

int FakeJournal::append(std::string_view record) {
  // Counted before the fault is asked, so a refused append still uses up its number.
  ++appends_;
  const int code = append_fault ? append_fault(appends_) : 0;
  if (code != 0) {
    ++failed_appends;
    return code;
  }
  content += record;
  records.emplace_back(record);
  append_times.push_back(fm_.now());
  return 0;
}

int FakeJournal::start(std::string_view header) {
  if (!content.empty()) return 0;
  return append(std::string(header) + "\n");
}

std::string FakeJournal::new_run_id() {
  char text[17];
  std::snprintf(text, sizeof text, "%016x", ++run_ids_);
  return text;
}

int FakeJournal::sync() {
  ++syncs_;
  const int code = sync_fault ? sync_fault(syncs_) : 0;
  if (code == 0) sync_times.push_back(fm_.now());
  return code;
}

std::string FakeJournal::local_date_time() {
  using namespace std::chrono;
  const seconds since{static_cast<long>(std::floor(first_clock_ + fm_.now()))};
  const sys_days first = parse_iso_date(date_).value_or(sys_days{});
  // Whole days move the date on: a noon start plus 43200 seconds is 86400, so 00:00:00 the next
  // day.
  return iso_date_time({first + floor<days>(since), since % days{1},
                        parse_iso_offset(offset_).value_or(minutes{0})});
}

}  // namespace korvel
