/*
 * Checks the line protocol text that a form makes of journal records built from a few named
 * columns. The form carries state from one record to the next, the run's dwell and the points
 * already dated in a second, so the order of calls to text() within a test decides what is
 * expected. The tests that call text() therefore start with a form of their own. The last test
 * needs no form: it checks which station names can be a tag at all.
 */
#include "outputs/influx_form.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace korvel {
namespace {

using C = JournalColumn;

// Builds a record from pairs of column and text; a column given twice keeps the later text. The
// values are raw text, so a test can put in what is no number or no time.
JournalRecord record(std::initializer_list<std::pair<C, const char*>> fields) {
  JournalRecord r;
  for (const auto& [c, v] : fields) field(r, c) = v;
  return r;
}

// 2027-01-04T09:15:00+01:00 is 08:15:00 UTC.
constexpr const char* kNine = "2027-01-04T09:15:00+01:00";
// kNine as 1799050500 seconds since 1970 followed by nine zeros; a std::string, so that literals
// can be joined to it with +.
const std::string kNineNs = "1799050500000000000";

TEST(InfluxForm, EachKindOfRecordAsAPoint) {
  struct Case {
    const char* what;
    JournalRecord r;
    std::string line;
  };
  // The rows share one form, so their order and times matter. The run row comes first: its
  // dwell_ms of 100 gives the next hit, which has none, duration_s=0.1. The held hit is dated a
  // second later, because another hit at kNine would end in 001.
  const std::vector<Case> cases = {
      {"run",
       record({{C::record, "run"},
               {C::time, kNine},
               {C::count, "60"},
               {C::mode, "FM"},
               {C::dwell_ms, "100"},
               {C::run_id, "1a0bd24086e93946"}}),
       "korvel,station=shack,kind=run count=60i,dwell_s=0.1,mode=\"FM\","
       "run_id=\"1a0bd24086e93946\" " +
           kNineNs},
      // The kHz column, not the result files' rounded MHz; the run's dwell as its duration.
      {"hit",
       record({{C::record, "hit"},
               {C::time, kNine},
               {C::frequency_mhz, "145.013"},
               {C::frequency_khz, "145012.5"},
               {C::smeter, "30"},
               {C::pass, "3"},
               {C::run_id, "1a0bd24086e93946"}}),
       "korvel,station=shack,kind=hit frequency_mhz=145.0125,s_meter=30,hits=1i,duration_s=0.1,"
       "pass=3i,run_id=\"1a0bd24086e93946\" " +
           kNineNs},
      // A hold's hit: its own time on air.
      {"held hit",
       record({{C::record, "hit"},
               {C::time, "2027-01-04T08:15:01Z"},
               {C::frequency_khz, "1296200"},
               {C::smeter, "7.5"},
               {C::dwell_ms, "2350"},
               {C::pass, "4"},
               {C::run_id, "1a0bd24086e93946"}}),
       "korvel,station=shack,kind=hit frequency_mhz=1296.2,s_meter=7.5,hits=1i,duration_s=2.35,"
       "pass=4i,run_id=\"1a0bd24086e93946\" 1799050501000000000"},
      {"lockout",
       record({{C::record, "lockout"},
               {C::time, kNine},
               {C::frequency_khz, "145100"},
               {C::pass, "2"},
               {C::action, "key"},
               {C::run_id, "1a0bd24086e93946"}}),
       "korvel,station=shack,kind=lockout frequency_mhz=145.1,pass=2i,source=\"key\","
       "run_id=\"1a0bd24086e93946\" " +
           kNineNs},
      {"line",
       record({{C::record, "line"},
               {C::time, kNine},
               {C::pass, "5"},
               {C::action, "lost"},
               {C::run_id, "1a0bd24086e93946"}}),
       "korvel,station=shack,kind=line state=\"lost\",pass=5i,run_id=\"1a0bd24086e93946\" " +
           kNineNs},
      {"end after an error",
       record({{C::record, "end"},
               {C::time, kNine},
               {C::pass, "9"},
               {C::ended, "error"},
               {C::code, "57"},
               {C::message, "Device I/O error"},
               {C::lost, "0"},
               {C::run_id, "1a0bd24086e93946"}}),
       "korvel,station=shack,kind=end passes=9i,ended=\"error\",code=57i,lost=0i,"
       "run_id=\"1a0bd24086e93946\" " +
           kNineNs},
  };
  // One form for the table, as a run writes them: the run's dwell reaches its hits.
  const auto form = influx_form("shack");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(form->text(c.r), c.line + "\n");
  }
  // Line protocol has no header line, unlike CSV.
  EXPECT_EQ(form->header(), "");
}

TEST(InfluxForm, LeavesOutWhatIsNoPoint) {
  const auto form = influx_form("shack");
  const std::vector<std::pair<const char*, JournalRecord>> cases = {
      {"a save: a file on this disk",
       record({{C::record, "save"}, {C::time, kNine}, {C::action, "S"}, {C::run_id, "ab"}})},
      {"a kind it does not know", record({{C::record, "note"}, {C::time, kNine}})},
      {"no time", record({{C::record, "hit"}, {C::frequency_khz, "145100"}, {C::run_id, "ab"}})},
      {"a time it cannot read",
       record({{C::record, "hit"}, {C::time, "09:15:00"}, {C::frequency_khz, "145100"}})},
  };
  // An empty text stands for no point; 09:15:00 alone has no date to count nanoseconds from.
  for (const auto& [what, r] : cases) EXPECT_EQ(form->text(r), "") << what;
}

TEST(InfluxForm, ATagValueIsEscapedAndAStringFieldQuoted) {
  // Commas, spaces and equals signs would end the tag; quotes and backslashes the string.
  const auto form = influx_form("shack 2,roof=north");
  const JournalRecord r =
      record({{C::record, "line"}, {C::time, kNine}, {C::action, "lo\"st\\"}, {C::run_id, "ab"}});
  EXPECT_EQ(form->text(r),
            "korvel,station=shack\\ 2\\,roof\\=north,kind=line state=\"lo\\\"st\\\\\","
            "run_id=\"ab\" " +
                kNineNs + "\n");
}

TEST(InfluxForm, NumbersThatAreNoneAreLeftOutNotWritten) {
  // A field whose text is not a finite number would make the server refuse the whole batch.
  const auto form = influx_form("shack");
  // 3.5 is finite, but pass is an integer field (suffix i), so it is left out too. hits=1i comes
  // from no column and stays. With no dwell_ms and no run record before it, the hit has no
  // duration_s.
  const JournalRecord r = record({{C::record, "hit"},
                                  {C::time, kNine},
                                  {C::frequency_khz, "nan"},
                                  {C::smeter, "inf"},
                                  {C::pass, "3.5"},
                                  {C::run_id, "ab"}});
  EXPECT_EQ(form->text(r), "korvel,station=shack,kind=hit hits=1i,run_id=\"ab\" " + kNineNs + "\n");
}

TEST(InfluxForm, PointsOfOneSecondAreSetApartInTheirOrder) {
  // The server keeps one point per series and time: two hits in one second must not merge.
  const auto form = influx_form("shack");
  const auto hit = [](const char* time, const char* khz) {
    return record({{C::record, "hit"}, {C::time, time}, {C::frequency_khz, khz}});
  };
  // What follows the last space is the time and its newline; a search from the front could stop at
  // an escaped space in a tag.
  const auto time_of = [](const std::string& line) { return line.substr(line.rfind(' ') + 1); };
  EXPECT_EQ(time_of(form->text(hit(kNine, "145100"))), kNineNs + "\n");
  EXPECT_EQ(time_of(form->text(hit(kNine, "145200"))), "1799050500000000001\n");
  // Another kind is another series: its own count.
  EXPECT_EQ(
      time_of(form->text(record({{C::record, "line"}, {C::time, kNine}, {C::action, "lost"}}))),
      kNineNs + "\n");
  // A new second starts without an offset, yet the count of the earlier one must be kept: the next
  // hit is dated kNine again and gets 2, not 0, which would overwrite the first hit's point.
  EXPECT_EQ(time_of(form->text(hit("2027-01-04T09:15:01+01:00", "145100"))),
            "1799050501000000000\n");
  // A hold's hit comes when the hold ends, dated by its start: still set apart.
  EXPECT_EQ(time_of(form->text(hit(kNine, "145300"))), "1799050500000000002\n");
}

TEST(InfluxForm, AStationStandsAsATagUnlessItHasABackslashOrControl) {
  for (const char* good : {"shack", "g4abc-2", "roof north", "a,b=c"})
    EXPECT_TRUE(influx_tag_value(good)) << good;
  // 0x7f is a control character too, so a check for bytes below 0x20 alone would let the last one
  // pass.
  for (const char* bad : {"", "back\\slash", "new\nline", "tab\there", "del\x7f"})
    EXPECT_FALSE(influx_tag_value(bad)) << bad;
}

}  // namespace
}  // namespace korvel
