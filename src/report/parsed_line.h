// One line of a journal split and checked on its own, on any thread: what the
// reading needs of it to take it in file order, where runs open and close.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/journal_record.h"
#include "report/hit_digest.h"
#include "report/journal_reader.h"

namespace korvel {

/// A record's fields as views into its line (or into a copy the block keeps).
using Fields = std::array<std::string_view, kJournalColumns>;

/// What the reading does with a record of a kind.
enum class Role {
  opens_run,   ///< starts a run
  hit,         ///< a hit of the open run it names
  hold,        ///< a reading or the end of the hold of that run's hit
  save,        ///< a file a key saved
  closes_run,  ///< ends the run it names
  clip,        ///< a hit's sound written to a file (the audio setting)
  output,      ///< what an output said; the audio output's tells of a clip lost
  moment,      ///< only marks a moment (and its pass) of the run it names
};

struct RecordKind {
  std::string_view name;
  Role role;
  bool names_pass;  ///< its pass column must hold a pass
};

/// The record kind of that name (journal_reader.cc holds the table); nothing for an unknown one.
const RecordKind* kind_named(std::string_view name);

/// One record, checked once: its kind, moment, pass and a hit's numbers.
struct Checked {
  const RecordKind* kind = nullptr;
  JournalTime when;
  int32_t pass = 0;
  float khz = 0;
  float smeter = 0;
  std::optional<int64_t> held_ms;
  HitKind hit_kind = HitKind::hit;
  bool opens_hold = false;  ///< a hit whose hold records follow
  std::string_view name;    ///< a hit's or a hold's name ("" for none), a view into the block
  bool priority = false;    ///< a hit a priority channel gave
};

/// How the lines of one file read: JSON objects, or CSV of `columns` fields.
struct LineForm {
  bool json = false;
  std::size_t columns = kJournalColumns;
};

/// A line parsed: sound (`fault` empty) or what is wrong with it.
struct ParsedLine {
  Checked checked;
  std::string fault;
  std::string_view run_id;
  const Fields* fields = nullptr;  ///< every field, kept for records other than hits
  std::string_view station;        ///< the station the JSON form names
  bool starts_run = false;         ///< the line begins as a run record does (even a damaged one)
};

/// The lines of one block, parsed, with what their views point into.
struct ParsedBlock {
  std::vector<ParsedLine> lines;
  std::deque<Fields> fields;
  std::deque<JournalRecord> unquoted;  ///< lines read by the journal's own parsers
  std::deque<std::string> stations;
  std::optional<HitDigest> digest;  ///< every line a sound hit of one run, no hold
  void clear();
};

/// The longest line a record can be: a longer one is damage.
inline constexpr std::size_t kLongestLine = std::size_t{64} * 1024;

/// Parses `line` (without its "\n"; `ended`: a line end followed it,
/// `too_long`: it was cut) and appends it to `block`.
void parse_line(std::string_view line, bool ended, bool too_long, const LineForm& form,
                ParsedBlock& block);

/// Parses the lines of `text` (whole lines; the last may lack its line end), at
/// most `most_lines` of them; returns the bytes they took.
std::size_t parse_lines(std::string_view text, const LineForm& form, ParsedBlock& block,
                        std::size_t most_lines);

/// The field of a column.
inline std::string_view field(const Fields& f, JournalColumn c) {
  return f[static_cast<std::size_t>(c)];
}

}  // namespace korvel
