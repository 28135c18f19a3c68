#include "outputs/influx_form.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "base/iso_time.h"
#include "base/parse_number.h"

namespace korvel {
namespace {

/// The most seconds whose points the form remembers to set apart; older ones go.
constexpr std::size_t kSecondsKept = 256;

/// Commas, spaces and equals signs end a tag value unless escaped.
std::string tag_text(std::string_view value) {
  std::string out;
  for (const char c : value) {
    if (c == ',' || c == ' ' || c == '=') out += '\\';
    out += c;
  }
  return out;
}

/// A string field's value, quoted; a control character would end the line.
std::string string_text(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  }
  return out + "\"";
}

std::optional<double> finite_number(const std::string& text) {
  const std::optional<double> v = parse_number<double>(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::string float_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", v);
  return text;
}

/// A point's fields, "name=value" joined by commas.
class Fields {
 public:
  void number(std::string_view name, std::optional<double> v) {
    if (v) add(name, float_text(*v));
  }
  void integer(std::string_view name, const std::string& text) {
    if (const auto v = parse_number<long long>(text)) add(name, std::to_string(*v) + "i");
  }
  void text(std::string_view name, const std::string& value) {
    if (!value.empty()) add(name, string_text(value));
  }
  const std::string& joined() const { return text_; }

 private:
  void add(std::string_view name, const std::string& value) {
    if (!text_.empty()) text_ += ',';
    text_.append(name).append("=").append(value);
  }
  std::string text_;
};

class InfluxForm : public RecordForm {
 public:
  explicit InfluxForm(std::string_view station) : station_(tag_text(station)) {}

  std::string text(const JournalRecord& r) const override {
    const std::string& kind = field(r, JournalColumn::record);
    Fields f;
    if (kind == "run") {
      run_dwell_s_ = std::nullopt;
      if (const auto ms = finite_number(field(r, JournalColumn::dwell_ms)))
        run_dwell_s_ = *ms / 1000;
      f.integer("count", field(r, JournalColumn::count));
      f.number("dwell_s", run_dwell_s_);
      f.text("mode", field(r, JournalColumn::mode));
    } else if (kind == "hit") {
      f.number("frequency_mhz", mhz(r));
      f.number("s_meter", finite_number(field(r, JournalColumn::smeter)));
      f.integer("hits", "1");
      // A hit of a hold has its time on air; any other was heard for one dwell.
      const auto held_ms = finite_number(field(r, JournalColumn::dwell_ms));
      f.number("duration_s", held_ms ? std::optional<double>(*held_ms / 1000) : run_dwell_s_);
      f.integer("pass", field(r, JournalColumn::pass));
    } else if (kind == "lockout") {
      f.number("frequency_mhz", mhz(r));
      f.integer("pass", field(r, JournalColumn::pass));
      f.text("source", field(r, JournalColumn::action));
    } else if (kind == "line") {
      f.text("state", field(r, JournalColumn::action));
      f.integer("pass", field(r, JournalColumn::pass));
    } else if (kind == "end") {
      f.integer("passes", field(r, JournalColumn::pass));
      f.text("ended", field(r, JournalColumn::ended));
      f.integer("code", field(r, JournalColumn::code));
      f.integer("lost", field(r, JournalColumn::lost));
    } else {
      return "";  // a save, or a kind this form does not know
    }
    f.text("run_id", field(r, JournalColumn::run_id));
    const std::optional<long long> ns = time_ns(kind, field(r, JournalColumn::time));
    // Without a time the server would date it: its order among the others is lost.
    if (!ns || f.joined().empty()) return "";
    return "korvel,station=" + station_ + ",kind=" + kind + " " + f.joined() + " " +
           std::to_string(*ns) + "\n";
  }

 private:
  /// The frequency in MHz exactly as the scan held it (the kHz column: 145.0125, not 145.013).
  static std::optional<double> mhz(const JournalRecord& r) {
    const auto khz = finite_number(field(r, JournalColumn::frequency_khz));
    if (!khz) return std::nullopt;
    return *khz / 1000;
  }

  /// The record's time in ns since 1970, one ns past the last point of its kind in that second.
  std::optional<long long> time_ns(const std::string& kind, const std::string& time) const {
    const std::optional<IsoDateTime> t = parse_iso_date_time(time);
    if (!t) return std::nullopt;
    const long long s = t->utc().time_since_epoch().count();
    const int n = taken_[{s, kind}]++;
    if (taken_.size() > kSecondsKept) taken_.erase(taken_.begin());  // the oldest second
    return s * 1'000'000'000LL + n;
  }

  const std::string station_;  ///< escaped as a tag value
  mutable std::optional<double> run_dwell_s_;
  /// Points already dated in each second, by kind: the next one is that many ns later.
  mutable std::map<std::pair<long long, std::string>, int> taken_;
};

}  // namespace

bool influx_tag_value(std::string_view station) {
  if (station.empty()) return false;
  for (const char c : station) {
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::unique_ptr<RecordForm> influx_form(std::string_view station) {
  return std::make_unique<InfluxForm>(station);
}

}  // namespace korvel
