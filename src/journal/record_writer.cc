#include "journal/record_writer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/iso_time.h"
#include "journal/journal_record.h"
#include "log/freq_text.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "platform/pc.h"

namespace korvel {
namespace {

constexpr double kSyncInterval = 1.0;    ///< seconds between pushes to the disk
constexpr double kFaultInterval = 60.0;  ///< seconds between two fault messages on row 24

/// Text that reads back as the same float: nine significant digits, trailing zeros dropped.
std::string exact_text(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  return text;
}

JournalRecord record_of(const char* kind, const std::string& date_time) {
  JournalRecord r;
  field(r, JournalColumn::record) = kind;
  field(r, JournalColumn::time) = date_time;
  return r;
}

/// The frequency columns: MHz as the log file writes it (from a copy, which
/// freq_file_text may round), kHz exactly as the scan had it.
void set_frequency(JournalRecord& r, float khz) {
  float frequency = khz;
  field(r, JournalColumn::frequency_mhz) = freq_file_text(frequency);
  field(r, JournalColumn::frequency_khz) = exact_text(khz);
}

/// "COM1=/dev/ttyUSB0": the port the scan uses and what the machine maps it to.
std::string port_text(int port) {
  return std::string(port == 1 ? "COM1" : "COM2") + "=" + machine().serial_line_name(port);
}

}  // namespace

namespace {

/// Seconds since midnight of an "hh:mm:ss" text; -1 when it is none.
int seconds_of_day(std::string_view hhmmss) {
  if (hhmmss.size() < 8 || hhmmss[2] != ':' || hhmmss[5] != ':') return -1;
  const auto two = [&](std::size_t at) {
    const char a = hhmmss[at], b = hhmmss[at + 1];
    return a >= '0' && a <= '9' && b >= '0' && b <= '9' ? (a - '0') * 10 + (b - '0') : -1;
  };
  const int h = two(0), m = two(3), s = two(6);
  return h < 0 || m < 0 || s < 0 ? -1 : h * 3600 + m * 60 + s;
}

}  // namespace

/// The sink's date and UTC offset around a time of day read a moment earlier;
/// when midnight came in between, the date of the day before. A time of day
/// a little later than the sink's clock is the two clocks' skew (one may lag
/// the other by a tick), not a day gone by: only a time more than half a day
/// later than the sink's is yesterday's.
std::string RecordWriter::date_time_at(const std::string& time_text) {
  std::string now = host_.local_date_time();  // 2026-12-24T01:02:03+01:00
  if (now.size() < 19) return now;
  std::string date = now.substr(0, 10);
  const std::string offset = now.substr(19);
  const std::string hhmmss = time_text.substr(0, 8);
  const int then_s = seconds_of_day(hhmmss);
  const int now_s = seconds_of_day(std::string_view(now).substr(11, 8));
  if (then_s >= 0 && now_s >= 0 && then_s - now_s > 12 * 3600) {
    if (const auto day = parse_iso_date(date)) date = iso_date(*day - std::chrono::days{1});
  }
  return date + "T" + hhmmss + offset;
}

void RecordWriter::push_if_due(bool now) {
  if (!dirty_) return;
  const double t = machine().monotonic();
  if (!now && t - last_sync_ < kSyncInterval) return;
  last_sync_ = t;
  const int code = sink_.sync();
  if (code != 0) {
    fault_ = code;
    return;
  }
  dirty_ = false;
}

void RecordWriter::write_record(JournalRecord& r) {
  if (!started_) {
    const int code_of_header = form_->header().empty() ? 0 : sink_.start(form_->header());
    if (code_of_header != 0) {
      // Without its header the file would not read as a journal: keep it for the next record.
      ++lost_;
      fault_ = code_of_header;
      return;
    }
    started_ = true;
  }
  field(r, JournalColumn::run_id) = run_id_;
  const std::string text = form_->text(r);
  if (text.empty()) return;  // a record the form leaves out
  const int code = sink_.append(text);
  if (code != 0) {
    ++lost_;
    fault_ = code;
    return;
  }
  dirty_ = true;
  push_if_due(false);
}

void RecordWriter::run_start(const RunStart& run) {
  running_ = true;
  lost_ = 0;
  notice_.clear();
  run_id_.clear();
  if (same_run_as_ && !same_run_as_->run_id().empty()) {
    run_id_ = same_run_as_->run_id();
  } else if (form_->run_ids()) {
    run_id_ = host_.new_run_id();
  }
  JournalRecord r = record_of("run", date_time_at(run.start_time));
  field(r, JournalColumn::version) = KORVEL_VERSION;
  field(r, JournalColumn::port) = port_text(run.port);
  if (run.plan.range_start != 0) {
    float start = run.plan.range_start;
    float stop = run.plan.range_stop;
    field(r, JournalColumn::start_mhz) = freq_file_text(start);
    field(r, JournalColumn::stop_mhz) = freq_file_text(stop);
    field(r, JournalColumn::step_khz) = exact_text(run.plan.step);
  } else {
    field(r, JournalColumn::scan_file) = run.scan_file;
  }
  field(r, JournalColumn::count) = write_form(run.count);
  field(r, JournalColumn::mode) = run.mode_text;
  field(r, JournalColumn::dwell_ms) = exact_text(run.delay);
  write_record(r);
}

void RecordWriter::hit(const Hit& hit) {
  if (!running_) return;
  JournalRecord r = record_of("hit", date_time_at(hit.heard_time));
  set_frequency(r, hit.frequency);
  field(r, JournalColumn::smeter) = exact_text(hit.smeter);
  field(r, JournalColumn::pass) = std::to_string(hit.pass);
  // A hit that opens a hold says so: its hold records follow.
  if (hit.holds) field(r, JournalColumn::action) = "hold";
  field(r, JournalColumn::name) = hit.name;
  if (hit.priority) field(r, JournalColumn::priority) = "1";
  write_record(r);
}

void RecordWriter::hold(const HoldChange& change) {
  if (!running_) return;
  JournalRecord r = record_of("hold", date_time_at(change.time));
  set_frequency(r, change.frequency);
  field(r, JournalColumn::smeter) = exact_text(change.smeter);
  field(r, JournalColumn::pass) = std::to_string(change.pass);
  field(r, JournalColumn::action) = change.ended ? "end" : "reading";
  // The hold's time on air, at its end.
  if (change.ended)
    field(r, JournalColumn::dwell_ms) = std::to_string(std::lround(change.on_air_seconds * 1000));
  field(r, JournalColumn::name) = change.name;
  write_record(r);
}

void RecordWriter::lockout(const Lockout& lockout) {
  if (!running_) return;
  JournalRecord r = record_of("lockout", date_time_at(lockout.time));
  set_frequency(r, lockout.frequency);
  field(r, JournalColumn::pass) = std::to_string(lockout.pass);
  field(r, JournalColumn::action) = lockout.source;
  write_record(r);
}

void RecordWriter::command(const Command& command) {
  if (!running_) return;
  JournalRecord r = record_of("command", date_time_at(command.time));
  if (command.frequency != 0) {
    set_frequency(r, command.frequency);
  }
  field(r, JournalColumn::pass) = std::to_string(command.pass);
  field(r, JournalColumn::action) = command.name;
  field(r, JournalColumn::message) = command.result;
  write_record(r);
}

void RecordWriter::saved_to(const std::string& action, const std::string& saved_time, int32_t pass,
                            const std::string& file_name) {
  if (!running_) return;
  JournalRecord r = record_of("save", date_time_at(saved_time));
  field(r, JournalColumn::pass) = std::to_string(pass);
  field(r, JournalColumn::action) = action;
  // The name as typed (CSV-quoted when it holds a comma or a quote): what --runs lists.
  field(r, JournalColumn::scan_file) = file_name;
  write_record(r);
}

void RecordWriter::line(const LineChange& change) {
  if (!running_) return;
  JournalRecord r = record_of("line", date_time_at(change.time));
  field(r, JournalColumn::pass) = std::to_string(change.pass);
  field(r, JournalColumn::action) = change.state;
  write_record(r);
  push_if_due(true);
}

void RecordWriter::output_note(std::string_view key, std::string_view text) {
  if (!running_) return;
  if (text.starts_with("- ")) text.remove_prefix(2);  // the row-24 marker is not the news
  JournalRecord r = record_of("output", host_.local_date_time());
  field(r, JournalColumn::action) = key;
  field(r, JournalColumn::message) = text;
  write_record(r);
  push_if_due(true);
}

void RecordWriter::clip_lost(std::string_view key, const Clip& c, std::string_view text) {
  if (!running_) return;
  JournalRecord r = record_of("output", date_time_at(c.start_time));
  set_frequency(r, c.frequency);
  field(r, JournalColumn::pass) = std::to_string(c.pass);
  field(r, JournalColumn::dwell_ms) = std::to_string(std::lround(c.seconds * 1000));
  field(r, JournalColumn::action) = key;
  field(r, JournalColumn::message) = text;
  write_record(r);
  push_if_due(true);
}

void RecordWriter::clip(const Clip& c) {
  if (!running_) return;
  JournalRecord r = record_of("clip", date_time_at(c.start_time));
  set_frequency(r, c.frequency);
  field(r, JournalColumn::pass) = std::to_string(c.pass);
  field(r, JournalColumn::scan_file) = c.file;
  field(r, JournalColumn::dwell_ms) = std::to_string(std::lround(c.seconds * 1000));
  field(r, JournalColumn::action) = c.cut ? "cut" : "whole";
  char peak[32];
  std::snprintf(peak, sizeof peak, "peak %.1f dBFS", c.peak_dbfs);
  field(r, JournalColumn::message) = std::isfinite(c.peak_dbfs) ? peak : "peak silent";
  write_record(r);
}

void RecordWriter::tick() {
  if (!running_) return;
  push_if_due(false);
  const double t = machine().monotonic();
  if (std::string notice = sink_.take_notice(); !notice.empty()) {
    if (notes_to_ != nullptr) notes_to_->output_note(key_, notice);
    notice_.start(std::move(notice), t);
  } else if (fault_ != 0 && t - last_fault_shown_ >= kFaultInterval) {
    last_fault_shown_ = t;
    notice_.start("- Journal Write Error" + number_text(static_cast<int16_t>(fault_)), t);
    fault_ = 0;
  }
  notice_.show_while_standing(t);
}

void RecordWriter::run_end(const RunEnd& end) {
  if (!running_) return;
  running_ = false;
  JournalRecord r = record_of("end", date_time_at(machine().time_of_day()));
  field(r, JournalColumn::pass) = std::to_string(end.passes);
  field(r, JournalColumn::ended) = end.ended;
  if (end.code != 0) field(r, JournalColumn::code) = std::to_string(end.code);
  field(r, JournalColumn::message) = end.message;
  field(r, JournalColumn::lost) = std::to_string(lost_ + sink_.dropped());
  write_record(r);
  push_if_due(true);
}

void RecordWriter::before_wait() {
  if (!running_) return;
  push_if_due(true);
}

}  // namespace korvel
