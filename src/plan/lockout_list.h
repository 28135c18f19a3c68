// The lockout list: frequencies the scan skips, from the lockout file and the
// `l` key. Frequencies compare by what the tuning sends (10 Hz steps), so an
// entry of the file matches the plan's frequency that tunes the same.
//
// The file holds one entry a line (plan/frequency_lines.h): a frequency in MHz or a
// range LOW-HIGH in MHz, ends included; "#" starts a comment, blank lines are
// skipped, lines end in CR LF, CR or LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

/// The frequency in 10 Hz steps as the set-frequency command carries it (a
/// 1.2 GHz frequency with its dropped thousands put back).
int64_t tuned_ten_hz(float khz);

class LockoutList {
 public:
  /// Reads the text of a lockout file (after a UTF-8 byte-order mark, if any)
  /// into the list, beside what it holds; "" when every line is good, else the
  /// first bad line's fault as "line N: ...", with every good line taken.
  std::string parse(std::string_view text);
  /// True when the frequency (kHz, as the plan holds it) matches an entry.
  bool covers(float khz) const;
  /// Adds one frequency (kHz); false when it was covered already.
  bool add(float khz);
  /// The disjoint ranges the list holds (overlapping entries count as one).
  std::size_t entries() const { return ranges_.size(); }

 private:
  struct Range {
    int64_t low, high;
  };
  /// Sorts the ranges from `sorted` on into the rest and joins overlapping
  /// ones: a search is then one bisection.
  void normalise(std::size_t sorted);
  std::vector<Range> ranges_;  ///< sorted by low, disjoint
};

/// The line the `l` key appends: the frequency in MHz, exact to 10 Hz, and a
/// comment with the date and time: "145.0125  # locked out 2026-12-24T01:02:03+01:00\n".
std::string lockout_line(float khz, const std::string& date_time);

}  // namespace korvel
