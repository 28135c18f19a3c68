/*
 * Turns band text into a list of signals and finds those that cover a tuned frequency. A file and
 * the built-in scene both go through parse_band, which cuts the text into lines, strips comments
 * and blanks, splits the fields and lets LineParser check the numbers or throw BandError with
 * origin and line. signals_at works on the finished Band and returns pointers into it, so that
 * Band must outlive them and its vector must not change meanwhile.
 */
#include "sim/band.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/parse_number.h"
#include "base/trim.h"

namespace korvel::sim {

namespace {

// Varied duty so that a first scan hears something on every band at once.
constexpr std::string_view kDefaultBand = R"(# The built-in scene of ft736r-sim.
# frequency_MHz  strength_percent  duty_percent  [bandwidth_kHz]
# 6 m
50.110    35   60   3
50.150    20   30   3
51.510    70  100   12.5
# 2 m
144.300   30   40   3
145.500   85  100   12.5
145.600   60   70   12.5
145.725   45   30   12.5
# 70 cm
433.500   75  100   12.5
433.950   50   60   12.5
434.600   40   50   12.5
438.650   55   35   12.5
# 23 cm
1296.200  40   70   3
1297.500  65  100   12.5
)";

// The fields are views into `line` and last only as long as the text behind it. A run of blanks
// and tabs counts as one separator; the j > i test keeps trailing blanks from yielding an empty
// field.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) fields.push_back(line.substr(i, j - i));
    i = j;
  }
  return fields;
}

struct LineParser {
  const std::string& origin;
  int line_number;

  [[noreturn]] void fail(const std::string& message) const {
    throw BandError(origin + ":" + std::to_string(line_number) + ": " + message);
  }

  double number(std::string_view field, const char* name, double low, double high) const {
    const std::optional<double> parsed = parse_number<double>(field);
    // NaN needs a test of its own: both comparisons in the range check below are false for it.
    if (!parsed || !std::isfinite(*parsed)) {
      fail(std::string(name) + " '" + std::string(field) + "' is not a number");
    }
    const double value = *parsed;
    if (value < low || value > high) {
      std::ostringstream range;
      range << name << " " << field << " is outside " << low << ".." << high;
      fail(range.str());
    }
    return value;
  }
};

}  // namespace

Band parse_band(std::string_view text, const std::string& origin) {
  Band band;
  int line_number = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    // On a last line without a newline nl is npos: substr takes all the rest and remove_prefix
    // empties the text, which ends the loop.
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Counted before the skips below, so comment and blank lines are included in the reported
    // number.
    ++line_number;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    line = trim(line, " \t\r");
    if (line.empty()) continue;
    const LineParser p{origin, line_number};
    const auto f = fields_of(line);
    if (f.size() < 3 || f.size() > 5) {
      p.fail("expected 'frequency_MHz strength_percent duty_percent [bandwidth_kHz]', got " +
             std::to_string(f.size()) + " field" + (f.size() == 1 ? "" : "s"));
    }
    Signal s;
    const double mhz = p.number(f[0], "frequency_MHz", 0, 100000);
    // number() accepts its low bound, so 0 has to be turned down here.
    if (mhz <= 0) p.fail("frequency_MHz must be above 0");
    // Rounded, not truncated, since the floating-point product may land just below the whole
    // hertz.
    s.frequency_hz = std::llround(mhz * 1e6);
    s.strength_percent = p.number(f[1], "strength_percent", 0, 100);
    s.duty_percent = p.number(f[2], "duty_percent", 0, 100);
    const double khz =
        f.size() >= 4 ? p.number(f[3], "bandwidth_kHz", 0, 100000) : kDefaultBandwidthKhz;
    s.bandwidth_hz = std::llround(khz * 1e3);
    if (f.size() == 5) {
      const std::size_t slash = f[4].find('/');
      if (slash == std::string_view::npos)
        p.fail("expected keying ON/OFF in seconds, got '" + std::string(f[4]) + "'");
      // "4/6" gives 4 s on and 6 s off. Neither part may be below 0.001, so both are above 0 on a
      // keyed signal; without the field both stay 0.
      s.keyed_on_s = p.number(f[4].substr(0, slash), "keying ON", 0.001, 86400);
      s.keyed_off_s = p.number(f[4].substr(slash + 1), "keying OFF", 0.001, 86400);
    }
    band.signals.push_back(s);
  }
  return band;
}

Band load_band_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BandError(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return parse_band(text.str(), path);
}

Band default_band() {
  return parse_band(kDefaultBand, "built-in band");
}

std::string default_band_text() {
  return std::string(kDefaultBand);
}

std::vector<const Signal*> signals_at(const Band& band, std::int64_t frequency_hz) {
  std::vector<const Signal*> found;
  for (const Signal& s : band.signals) {
    const std::int64_t off = s.frequency_hz > frequency_hz ? s.frequency_hz - frequency_hz
                                                           : frequency_hz - s.frequency_hz;
    // Doubling the offset avoids halving an odd bandwidth in integers. At 12'500 Hz an offset of
    // 6'250 is still in and 6'260 is out; a bandwidth of 0 matches only offset 0.
    if (2 * off <= s.bandwidth_hz) found.push_back(&s);
  }
  // Stable, so signals equally far away keep their order in the band.
  std::stable_sort(found.begin(), found.end(), [frequency_hz](const Signal* a, const Signal* b) {
    return std::llabs(a->frequency_hz - frequency_hz) < std::llabs(b->frequency_hz - frequency_hz);
  });
  return found;
}

}  // namespace korvel::sim
