/*
 * Pins the JSON form of a journal record to its exact text and checks that this text reads back to
 * the same record and station. The table cases write with journal_json, but the parser is given
 * the expected text and not the writer's output, so a fault in one direction cannot be hidden by
 * its mirror in the other. Separate tests cover texts the parser refuses, keys it passes over and
 * the lookup of column names by index.
 */
#include "journal/journal_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/journal_record.h"

namespace korvel {
namespace {

using C = JournalColumn;

// Starts from empty strings, so a case names just the columns it fills; a column listed twice
// keeps its last value.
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

// Keys are expected in column order with the station last, whatever order a case lists its fields
// in.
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
    // Compares the whole array, so a column left out of the text must come back empty. "145.010"
    // survives because the parser keeps a fraction's own digits; going through a double would give
    // 145.01.
    EXPECT_EQ(*back, c.record);
  }
}

// The texts fail at different points: an array or a nested object stops the parse, text after the
// object fails because the parse is strict, and an empty kind is valid JSON that is refused
// afterwards.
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

// "colour" matches no column and is dropped, while null and true are skipped without a look at
// their key.
TEST(JournalJson, UnknownKeysAreSkippedForRecordsOfLaterVersions) {
  const auto r =
      parse_journal_json(R"({"record":"hit","pass":3,"colour":"red","n":null,"ok":true})");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(field(*r, C::record), "hit");
  EXPECT_EQ(field(*r, C::pass), "3");
}

// Index 20 is the last name and 21 gives an empty one, so the test also ties kJournalColumns to
// the number of names in the header.
TEST(JournalJson, EveryColumnHasTheHeadersName) {
  EXPECT_EQ(journal_column_name(0), "record");
  EXPECT_EQ(journal_column_name(static_cast<std::size_t>(C::frequency_khz)), "frequency_khz");
  EXPECT_EQ(journal_column_name(kJournalColumns - 1), "run_id");
  EXPECT_EQ(journal_column_name(kJournalColumns), "");
}

}  // namespace
}  // namespace korvel
