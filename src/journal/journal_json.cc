#include "journal/journal_json.h"

#include <array>
#include <nlohmann/json.hpp>
#include <vector>

namespace korvel {
namespace {

enum class Kind { text, number };

/// The kind of every column, in the order of JournalColumn.
constexpr std::array<Kind, kJournalColumns> kKinds = {
    Kind::text,    // record
    Kind::text,    // time
    Kind::text,    // version
    Kind::text,    // port
    Kind::number,  // start_mhz
    Kind::number,  // stop_mhz
    Kind::number,  // step_khz
    Kind::text,    // scan_file
    Kind::number,  // count
    Kind::text,    // mode
    Kind::number,  // dwell_ms
    Kind::number,  // frequency_mhz
    Kind::number,  // frequency_khz
    Kind::number,  // smeter
    Kind::number,  // pass
    Kind::text,    // action
    Kind::text,    // ended
    Kind::number,  // code
    Kind::text,    // message
    Kind::number,  // lost
    Kind::text,    // run_id
};

const std::vector<std::string_view>& column_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    std::string_view h = kJournalHeader;
    for (std::size_t comma; (comma = h.find(',')) != std::string_view::npos;
         h.remove_prefix(comma + 1)) {
      out.push_back(h.substr(0, comma));
    }
    out.push_back(h);
    return out;
  }();
  return names;
}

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
  bool string(string_t& val) override { return value(val, Kind::text); }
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
  bool number(const std::string& s) { return value(s, Kind::number); }
  bool value(const std::string& v, Kind kind) {
    if (depth_ != 1) return fail();
    if (key_ == "station") {
      if (kind != Kind::text) return fail();
      station = v;
      return true;
    }
    const auto& names = column_names();
    for (std::size_t c = 0; c < names.size(); ++c) {
      if (names[c] != key_) continue;
      // A number column may hold text: what the writer could not write as a number.
      if (kKinds[c] == Kind::text && kind != Kind::text) return fail();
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

std::string_view journal_column_name(std::size_t c) {
  return c < column_names().size() ? column_names()[c] : std::string_view{};
}

std::string journal_json(const JournalRecord& r, std::string_view station) {
  const auto& names = column_names();
  std::string out = "{";
  for (std::size_t c = 0; c < r.size(); ++c) {
    if (r[c].empty() && c != 0) continue;
    if (c != 0) out += ',';
    out += quoted(std::string(names[c]));
    out += ':';
    const bool as_number = kKinds[c] == Kind::number && json_number(r[c]);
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
