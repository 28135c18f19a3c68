// The names file (the names setting): a name for a frequency or a band, shown
// beside a hit in the journal, the broker's records, the page, the summary,
// the picture and on the hold line.
//
// One entry a line, "MHz name" or "LOW-HIGH name" (a band such as
// "118-137 Air band"), the frequency or range as the lockout file takes it,
// then blanks, then the name: up to 24 characters of UTF-8 without control
// characters, blanks around it trimmed. "#" starts a comment (so a name holds
// none), blank lines are skipped. Frequencies compare by what the tuning sends
// (10 Hz steps). A frequency named by a line of its own takes that name; else
// the narrowest range holding it does (of ranges as wide, the first in the
// file). The same frequency or range twice is a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

/// The longest name, in characters.
inline constexpr std::size_t kLongestChannelName = 24;
/// The most entries a names file holds.
inline constexpr std::size_t kMostChannelNames = 5000;
/// The longest line a names file holds, in bytes (a range and the longest name
/// of 4-byte characters fit many times over).
inline constexpr std::size_t kLongestNamesLine = 256;

class ChannelNames {
 public:
  /// Reads the text of a names file into the list; "" when every line is
  /// good, else the first bad line's fault as "line N: ..." and an empty list.
  std::string parse(std::string_view text);
  /// The name of the frequency (kHz, as the plan holds it); "" for none.
  std::string_view name_of(float khz) const;
  /// The entries, single frequencies and ranges.
  std::size_t size() const { return singles_.size() + ranges_.size(); }

 private:
  struct Entry {
    int64_t low, high;  ///< in 10 Hz steps as the tuning sends them
    std::string name;
    int line;           ///< its line in the file
    std::string typed;  ///< the frequency or range as the file has it
  };
  /// The fault of the first line that names a frequency or range named before; "" for none.
  std::string repeated_entry();
  std::vector<Entry> singles_;  ///< sorted by frequency, each once
  std::vector<Entry> ranges_;   ///< narrowest first, the file's order among equals
};

}  // namespace korvel
