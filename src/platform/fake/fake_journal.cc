#include "platform/fake/fake_journal.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/lines.h"

namespace korvel {

FakeJournal::FakeJournal(FakeMachine& fm, std::string date, std::string offset)
    : fm_(fm),
      date_(std::move(date)),
      offset_(std::move(offset)),
      first_clock_(fm.clock_seconds() - fm.now()) {
  fm.journal_sink = this;
}

FakeJournal::~FakeJournal() {
  if (fm_.journal_sink == this) fm_.journal_sink = nullptr;
}

std::vector<std::string> FakeJournal::lines() const {
  return split_lines(content);
}

int FakeJournal::append(std::string_view record) {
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

int FakeJournal::sync() {
  ++syncs_;
  const int code = sync_fault ? sync_fault(syncs_) : 0;
  if (code == 0) sync_times.push_back(fm_.now());
  return code;
}

std::string FakeJournal::local_date_time() {
  using namespace std::chrono;
  const double seconds = first_clock_ + fm_.now();
  const long whole = static_cast<long>(std::floor(seconds));
  int y = 0;
  unsigned m = 0;
  unsigned d = 0;
  std::sscanf(date_.c_str(), "%d-%u-%u", &y, &m, &d);
  const year_month_day day_of{sys_days{year{y} / month{m} / day{d}} + days{whole / 86400}};
  const long s = whole % 86400;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld%s",
                static_cast<int>(day_of.year()), static_cast<unsigned>(day_of.month()),
                static_cast<unsigned>(day_of.day()), s / 3600, s / 60 % 60, s % 60,
                offset_.c_str());
  return text;
}

}  // namespace korvel
