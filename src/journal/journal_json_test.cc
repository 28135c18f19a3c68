/*
 * Tests the JSON form of a journal record in both directions: the exact text written, the record
 * read back from it, and the inputs the reader has to refuse or skip. Records are built from
 * column and text pairs by one helper, and comparisons are made on whole strings, because other
 * programs read this format. The last test walks the columns against its own list of numeric ones,
 * so a kind changed in the table shows up here.
 */
#include "journal/journal_json.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "journal/journal_record.h"

namespace korvel {
namespace {

using C = JournalColumn;

// Columns not named stay empty, which the writer leaves out of the object.
JournalRecord record(std::initializer_list<std::pair<C, std::string>> fields) {
  JournalRecord r;
  for (const auto& [c, v] : fields) field(r, c) = v;
  return r;
}

struct JsonCase {
  const char* name;
  JournalRecord record;
  const char* json;
};

// Compares the written text byte for byte, then parses the expected text and not the writer's
// output, so a mistake shared by writer and reader cannot hide. Key order is therefore part of the
// check: table order, with the station last.
TEST(JournalJson, EachKindWritesTypedFieldsAndReadsBackTheSameText) {
  const std::vector<JsonCase> cases = {
      {"run",
       record({{C::record, "run"},
               {C::time, "2026-12-24T01:02:03+01:00"},
               {C::version, "1.7.0"},
               {C::port, "COM1=/dev/ttyUSB0"},
               {C::start_mhz, "145.000"},
               {C::stop_mhz, "145.500"},
               {C::step_khz, "12.5"},
               {C::count, "41"},
               {C::mode, "FM"},
               {C::dwell_ms, "100"},
               {C::run_id, "00000000000000a1"}}),
       R"({"record":"run","time":"2026-12-24T01:02:03+01:00","version":"1.7.0",)"
       R"("port":"COM1=/dev/ttyUSB0","start_mhz":145.000,"stop_mhz":145.500,"step_khz":12.5,)"
       R"("count":41,"mode":"FM","dwell_ms":100,"run_id":"00000000000000a1","station":"shack"})"},
      {"hit: the file form keeps its zeros",
       record({{C::record, "hit"},
               {C::time, "2026-12-24T01:02:04+01:00"},
               {C::frequency_mhz, "145.010"},
               {C::frequency_khz, "145012.5"},
               {C::smeter, "80"},
               {C::pass, "3"}}),
       R"({"record":"hit","time":"2026-12-24T01:02:04+01:00","frequency_mhz":145.010,)"
       R"("frequency_khz":145012.5,"smeter":80,"pass":3,"station":"shack"})"},
      {"end: quotes, markup and a line end in the message are escaped",
       record({{C::record, "end"},
               {C::ended, "error"},
               {C::code, "57"},
               {C::message, "say \"<b>hi</b>\"\\\n"},
               {C::lost, "0"}}),
       R"({"record":"end","ended":"error","code":57,"message":"say \"<b>hi</b>\"\\\n",)"
       R"("lost":0,"station":"shack"})"},
      {"a number column that holds no number stays text, and reads back",
       record({{C::record, "hit"}, {C::smeter, "inf"}}),
       R"({"record":"hit","smeter":"inf","station":"shack"})"},
  };
  for (const JsonCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(journal_json(c.record, "shack"), c.json);
    std::string station;
    const auto back = parse_journal_json(c.json, &station);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(station, "shack");
    // Equality of the field texts, not of numeric values: 145.010 must come back with its last
    // zero, which a detour through a double would drop.
    EXPECT_EQ(*back, c.record);
  }
}

// Each text breaks one rule of the reader: valid JSON, one flat object, a record kind that is
// present and not empty, and text where a text column or the station needs it.
TEST(JournalJson, WhatIsNotARecordIsRefused) {
  const std::vector<const char*> bad = {
      "",
      "not json",
      "[1,2]",
      R"({"time":"2026-12-24T01:02:03+01:00"})",  // no record kind
      R"({"record":""})",                         // an empty kind
      R"({"record":5})",                          // a number where text goes
      R"({"record":"hit","pass":{"n":3}})",       // nested
      R"({"record":"hit","station":7})",          // a station that is no text
      R"({"record":"hit"} trailing)",             // more after the object
      R"({"record":"hit","smeter":80)",           // cut short
  };
  for (const char* text : bad) EXPECT_FALSE(parse_journal_json(text).has_value()) << text;
}

// An unknown key is passed over whether it holds text, null or a boolean, and the known fields
// around it survive. The pass is given as a bare 3 and is held as the text "3".
TEST(JournalJson, UnknownKeysAreSkippedForRecordsOfLaterVersions) {
  const auto r =
      parse_journal_json(R"({"record":"hit","pass":3,"colour":"red","n":null,"ok":true})");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(field(*r, C::record), "hit");
  EXPECT_EQ(field(*r, C::pass), "3");
}

// The JSON types are a format too (MQTT readers): the columns written as numbers.
TEST(JournalJson, EachColumnIsWrittenByItsKind) {
  // Written out by hand and not derived from the table, since a list taken from the table would
  // agree with any mistake in it.
  const std::set<C> numbers = {C::start_mhz, C::stop_mhz,      C::step_khz,      C::count,
                               C::dwell_ms,  C::frequency_mhz, C::frequency_khz, C::smeter,
                               C::pass,      C::code,          C::lost,          C::priority};
  // Starts at 1 because column 0 is the record kind, which every object here needs set to "hit" to
  // be readable.
  for (std::size_t i = 1; i < kJournalColumns; ++i) {
    const C c = static_cast<C>(i);
    // The quotes and the colon keep the search below from matching part of a longer key or a
    // value.
    const std::string key = "\"" + std::string(journal_column_name(i)) + "\":";
    SCOPED_TRACE(key);
    const bool number = numbers.contains(c);
    struct Value {
      const char* text;
      const char* json;  ///< as a number column writes it
    };
    // A number column with a text that is no JSON number quotes it, and reads it back.
    for (const Value& v : {Value{"-12.5", "-12.5"}, Value{"12 dB", "\"12 dB\""},
                           Value{"0x1F", "\"0x1F\""}, Value{"1.", "\"1.\""}}) {
      const JournalRecord r = record({{C::record, "hit"}, {c, v.text}});
      const std::string json = journal_json(r, "shack");
      // Text columns quote all four samples, even -12.5. None of them holds a quote or a
      // backslash, so plain quotes around the text are the whole JSON form.
      const std::string want = key + (number ? v.json : "\"" + std::string(v.text) + "\"");
      EXPECT_NE(json.find(want), std::string::npos) << json;
      EXPECT_EQ(parse_journal_json(json), r) << json;
    }
    // Reading back: a number where text goes is refused, text where a number goes is kept.
    const std::string bare = R"({"record":"hit",)" + key + "7}";
    // The bare 7 is accepted exactly when the column is numeric.
    EXPECT_EQ(parse_journal_json(bare).has_value(), number) << bare;
    const std::string text = R"({"record":"hit",)" + key + R"("7"})";
    EXPECT_TRUE(parse_journal_json(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace korvel
