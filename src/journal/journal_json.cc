#include "journal/journal_json.h"

#include <nlohmann/json.hpp>

namespace korvel {
namespace {

/// True when `t` is a JSON number as the grammar writes it.
bool json_number(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i - from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == t.size();
}

std::string quoted(const std::string& text) {
  // Bytes that are not UTF-8 (a Latin-1 file name) are replaced, never a reason to fail.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/// Reads one flat object, keeping each value's text as written (numbers too).
class FlatObject : public nlohmann::json_sax<nlohmann::json> {
 public:
  JournalRecord record;
  std::string station;
  bool good = true;
  bool seen_record = false;

  bool null() override { return skip(); }
  bool boolean(bool) override { return skip(); }
  // A whole number has no other text than its digits.
  bool number_integer(number_integer_t val) override { return number(std::to_string(val)); }
  bool number_unsigned(number_unsigned_t val) override { return number(std::to_string(val)); }
  bool number_float(number_float_t, const string_t& s) override { return number(s); }
  bool string(string_t& val) override { return value(val, ColumnKind::text); }
  bool binary(binary_t&) override { return fail(); }
  bool start_object(std::size_t) override { return ++depth_ == 1 || fail(); }
  bool key(string_t& val) override {
    key_ = val;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return fail(); }
  bool end_array() override { return fail(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return fail();
  }

 private:
  bool fail() {
    good = false;
    return false;
  }
  bool skip() { return depth_ == 1 || fail(); }
  bool number(const std::string& s) { return value(s, ColumnKind::number); }
  bool value(const std::string& v, ColumnKind kind) {
    if (depth_ != 1) return fail();
    if (key_ == "station") {
      if (kind != ColumnKind::text) return fail();
      station = v;
      return true;
    }
    for (std::size_t c = 0; c < kJournalColumns; ++c) {
      if (kJournalColumnTable[c].name != key_) continue;
      // A number column may hold text: what the writer could not write as a number.
      if (kJournalColumnTable[c].kind == ColumnKind::text && kind != ColumnKind::text)
        return fail();
      record[c] = v;
      if (c == 0) seen_record = true;
      return true;
    }
    return true;  // a key this version does not know
  }

  int depth_ = 0;
  std::string key_;
};

}  // namespace

std::string journal_json(const JournalRecord& r, std::string_view station) {
  std::string out = "{";
  for (std::size_t c = 0; c < r.size(); ++c) {
    if (r[c].empty() && c != 0) continue;
    if (c != 0) out += ',';
    out += quoted(std::string(kJournalColumnTable[c].name));
    out += ':';
    const bool as_number = kJournalColumnTable[c].kind == ColumnKind::number && json_number(r[c]);
    out += as_number ? r[c] : quoted(r[c]);
  }
  out += ",\"station\":" + quoted(std::string(station)) + "}";
  return out;
}

std::optional<JournalRecord> parse_journal_json(std::string_view text, std::string* station) {
  FlatObject sax;
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &sax,
                                            nlohmann::json::input_format_t::json, true);
  if (!ok || !sax.good || !sax.seen_record || sax.record[0].empty()) return std::nullopt;
  if (station) *station = sax.station;
  return sax.record;
}

}  // namespace korvel
