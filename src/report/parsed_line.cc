#include "report/parsed_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/parse_number.h"
#include "journal/journal_json.h"

namespace korvel {
namespace {

using C = JournalColumn;

/// Splits a line (without its "\n") into its `columns` fields; false when it is
/// not a whole record. A line with a quote is read by the journal's own parser
/// into `unquoted`; any other is split where it lies, without a copy.
bool split_fields(std::string_view line, std::size_t columns, Fields& f, ParsedBlock& block) {
  std::string_view text = line;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.find('"') != std::string_view::npos) {
    std::optional<JournalRecord> r = parse_journal_line(line, columns);
    if (!r) return false;
    const JournalRecord& kept = block.unquoted.emplace_back(std::move(*r));
    for (std::size_t i = 0; i < kJournalColumns; ++i) f[i] = kept[i];
    return true;
  }
  // Fields are short: a plain loop beats a search call per field.
  std::size_t column = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ',') continue;
    if (column + 1 >= columns) return false;
    f[column++] = text.substr(from, i - from);
    from = i + 1;
  }
  f[column++] = text.substr(from);
  if (column != columns) return false;
  for (; column < kJournalColumns; ++column) f[column] = {};
  return true;
}

/// A pass, or a hold's milliseconds: digits only, in range.
template <typename T>
std::optional<T> digits_number(std::string_view s) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return parse_number<T>(s);
}

/// A frequency the result files' form can show: above 0, below 10 GHz (four digits of MHz).
bool frequency_khz(std::optional<float> f) {
  return f && std::isfinite(*f) && *f > 0 && *f < 10'000'000;
}

/// A reading the scan log's whole numbers hold once rounded: nan, inf and 32768 do not.
bool smeter_reading(std::optional<float> v) {
  return v && std::isfinite(*v) && std::nearbyint(*v) >= -32768 && std::nearbyint(*v) <= 32767;
}

/// Checks one record's fields for its kind; "" when it is sound.
std::string check_record(const Fields& f, Checked& c) {
  c.kind = kind_named(field(f, C::record));
  if (c.kind == nullptr) return "unknown record \"" + std::string(field(f, C::record)) + "\"";
  std::optional<JournalTime> when = parse_journal_time(field(f, C::time));
  if (!when) return "bad time \"" + std::string(field(f, C::time)) + "\"";
  c.when = std::move(*when);
  if (c.kind->role == Role::hit || c.kind->role == Role::hold) {
    const std::optional<float> khz = parse_number<float>(field(f, C::frequency_khz));
    if (!frequency_khz(khz)) return "bad frequency_khz";
    const std::optional<float> smeter = parse_number<float>(field(f, C::smeter));
    if (!smeter_reading(smeter)) return "bad smeter";
    c.khz = *khz;
    c.smeter = *smeter;
    c.name = field(f, C::name);
    c.priority = field(f, C::priority) == "1";
    const std::string_view action = field(f, C::action);
    c.hit_kind = HitKind::hit;
    c.opens_hold = false;
    if (c.kind->role == Role::hit) {
      if (!action.empty() && action != "hold") return "bad action";
      c.opens_hold = action == "hold";
    } else if (action == "reading" || action == "end") {
      c.hit_kind = action == "end" ? HitKind::hold_end : HitKind::hold_reading;
    } else {
      return "bad action";
    }
    // A hold's time on air: whole milliseconds, on its end (or an older journal's hit).
    const std::string_view held = field(f, C::dwell_ms);
    c.held_ms.reset();
    if (!held.empty()) {
      c.held_ms = digits_number<int64_t>(held);
      if (!c.held_ms) return "bad dwell_ms";
    }
    if (c.hit_kind == HitKind::hold_end && !c.held_ms) return "bad dwell_ms";
  }
  if (c.kind->role == Role::clip) {
    // A clip's length: whole milliseconds.
    c.held_ms = digits_number<int64_t>(field(f, C::dwell_ms));
    if (!c.held_ms) return "bad dwell_ms";
  }
  if (c.kind->name == "lockout" && !frequency_khz(parse_number<float>(field(f, C::frequency_khz))))
    return "bad frequency_khz";
  if (c.kind->names_pass) {
    const std::optional<int32_t> pass = digits_number<int32_t>(field(f, C::pass));
    if (!pass) return "bad pass";
    c.pass = *pass;
  }
  return "";
}

}  // namespace

void ParsedBlock::clear() {
  lines.clear();
  fields.clear();
  unquoted.clear();
  stations.clear();
  digest.reset();
}

void parse_line(std::string_view line, bool ended, bool too_long, const LineForm& form,
                ParsedBlock& block) {
  ParsedLine& p = block.lines.emplace_back();
  p.starts_run = form.json ? line.starts_with(R"({"record":"run")") : line.starts_with("run,");
  Fields f;
  bool whole = false;
  if (too_long) {
    whole = false;
  } else if (form.json) {
    std::string station;
    std::optional<JournalRecord> r = parse_journal_json(line, &station);
    whole = r.has_value();
    if (whole) {
      const JournalRecord& kept = block.unquoted.emplace_back(std::move(*r));
      for (std::size_t i = 0; i < kJournalColumns; ++i) f[i] = kept[i];
      p.station = block.stations.emplace_back(std::move(station));
    }
  } else {
    whole = split_fields(line, form.columns, f, block);
  }
  p.fault = !whole ? "not a whole record" : check_record(f, p.checked);
  if (p.fault.empty() && !ended) p.fault = "no line end";  // only the last line lacks one
  if (!p.fault.empty()) return;
  p.run_id = field(f, C::run_id);
  if (p.checked.kind->role != Role::hit) p.fields = &block.fields.emplace_back(f);
}

std::size_t parse_lines(std::string_view text, const LineForm& form, ParsedBlock& block,
                        std::size_t most_lines) {
  std::size_t at = 0;
  for (std::size_t n = 0; at < text.size() && n < most_lines; ++n) {
    const void* nl = std::memchr(text.data() + at, '\n', text.size() - at);
    const std::size_t end =
        nl == nullptr ? text.size()
                      : static_cast<std::size_t>(static_cast<const char*>(nl) - text.data());
    const std::string_view line = text.substr(at, end - at);
    const bool too_long = line.size() > kLongestLine;
    parse_line(too_long ? line.substr(0, kLongestLine) : line, nl != nullptr, too_long, form,
               block);
    at = end + 1;
  }
  return std::min(at, text.size());
}

}  // namespace korvel
