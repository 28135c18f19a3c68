// The live model: how many stations it keeps, a run seen before its run
// record, and whether the page may call the scan live.
#include "serve/serve_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <set>

#include "journal/journal_json.h"

namespace korvel {
namespace {

// With the default "", which the tests here give to no station, the model shows its first station.
nlohmann::json state(LiveModel& model, const std::string& station = "") {
  return nlohmann::json::parse(model.state_json(station));
}

/// A record as a JSON journal line gives it.
JournalRecord record(const std::string& json) {
  std::string station;
  const auto r = parse_journal_json(json, &station);
  EXPECT_TRUE(r) << json;
  return r.value_or(JournalRecord{});
}

/// An ISO 8601 time `ago` seconds before now, in UTC.
std::string time_ago(int64_t ago) {
  // Times are taken relative to the clock because the model compares a run's latest record with
  // the present; fixed dates would turn quiet as they age.
  const std::time_t t = std::time(nullptr) - ago;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The plan is fixed, and a later test expects it word for word as "144.000-146.000 MHz, step 25
// kHz, FM, dwell 100 ms". The count agrees with it: 2000 kHz in steps of 25 is 80 steps, so 81
// frequencies.
JournalRecord run_record(const std::string& time, const std::string& id) {
  return record(R"({"record":"run","time":")" + time +
                R"(","version":"1.7.0","port":"COM1=x","start_mhz":"144.000","stop_mhz":"146.000",)"
                R"("step_khz":"25","count":"81","mode":"FM","dwell_ms":"100","run_id":")" +
                id + R"("})");
}

// Frequency and S-meter are fixed, so repeated hits on one station fall into one row, with 50 as
// both its lowest and highest reading.
JournalRecord hit_record(const std::string& time, const std::string& id) {
  return record(R"({"record":"hit","time":")" + time +
                R"(","frequency_mhz":"145.500","frequency_khz":145500,"smeter":50,"pass":1,)"
                R"("run_id":")" +
                id + R"("})");
}

JournalRecord end_record(const std::string& time, const std::string& id) {
  return record(R"({"record":"end","time":")" + time +
                R"(","pass":3,"ended":"ESC","code":"0","message":"","run_id":")" + id + R"("})");
}

TEST(LiveModel, KeepsTheStationsHeardLatestAndCountsThoseDropped) {
  LiveModel model(3);
  for (const char* name : {"a", "b", "c"})
    EXPECT_EQ(model.take(name, hit_record(time_ago(60), "00000000000000a1")), "");
  EXPECT_EQ(model.take("a", hit_record(time_ago(50), "00000000000000a1")), "");  // a heard again
  // A status counts as hearing from a station just as a record does. That leaves b as the one
  // heard from longest ago, so the new station d pushes b out.
  model.status("c", "online");                                                   // and c
  EXPECT_EQ(model.take("d", hit_record(time_ago(40), "00000000000000d1")), "");
  nlohmann::json s = state(model, "a");
  EXPECT_EQ(s["stations"], nlohmann::json::array({"a", "c", "d"}));
  EXPECT_EQ(s["dropped"], 1);
  EXPECT_EQ(s["hits"], 2);  // what is kept of a station stays whole
}

TEST(LiveModel, AFloodOfMadeUpStationsIsBounded) {
  LiveModel model;
  const JournalRecord hit = hit_record(time_ago(10), "00000000000000f1");
  // One record serves for all: a run id belongs to its station, so each name makes a station with
  // a run and a row of its own.
  for (int i = 0; i < 3000; ++i) model.take("made-up-" + std::to_string(i), hit);
  const nlohmann::json s = state(model);
  EXPECT_EQ(s["stations"].size(), kLiveStations);
  EXPECT_EQ(s["dropped"], 3000 - static_cast<long>(kLiveStations));
  std::set<std::string> want;
  // Each station is heard once, so they are dropped in order of arrival: 2800 go, and made-up-2800
  // to made-up-2999 stay.
  for (std::size_t i = 3000 - kLiveStations; i < 3000; ++i)
    want.insert("made-up-" + std::to_string(i));
  EXPECT_EQ(s["stations"].get<std::set<std::string>>(), want);  // the latest, one record each
}

TEST(LiveModel, RunsAndFrequenciesPastWhatIsKeptAreCountedNotKept) {
  LiveModel model;
  JournalRecord hit = hit_record(time_ago(10), "00000000000000e1");
  // Fills the limit with one run on one station: 200,000 rows, from 100000 to 299999 kHz.
  for (std::size_t i = 0; i < kLiveFrequencies; ++i) {
    field(hit, JournalColumn::frequency_khz) = std::to_string(100'000 + i);
    ASSERT_EQ(model.take("roof", hit), "");
  }
  // Still 299999 kHz from the last turn of the loop, so it needs no new row and is taken although
  // the limit is reached.
  ASSERT_EQ(model.take("roof", hit), "");  // a frequency kept: heard again
  field(hit, JournalColumn::frequency_khz) = "99000";
  // Being past the limit is not a refusal: take() still returns "", and only the not_kept count
  // tells. The station "other" is not made either, as the list below shows.
  ASSERT_EQ(model.take("other", hit), "");  // a new one, on any station
  nlohmann::json s = state(model, "roof");
  EXPECT_EQ(s["hits"], kLiveFrequencies + 1);
  EXPECT_EQ(s["not_kept"], 1);
  EXPECT_EQ(s["stations"], nlohmann::json::array({"roof"}));

  model.reset("roof");  // what a station kept is free again once it goes
  // Runs once more than the limit, 20,001 ids, so the last run is the one not kept.
  for (std::size_t i = 0; i <= kLiveRuns; ++i) {
    // Sixteen hex digits and the closing zero byte.
    char id[17];
    std::snprintf(id, sizeof id, "%016zx", i);
    ASSERT_EQ(model.take("shack", run_record(time_ago(10), id)), "");
  }
  s = state(model, "shack");
  EXPECT_EQ(s["runs"].size(), kLiveRuns);
  // One for the frequency before the reset and one for the run just now: reset() does not clear
  // this count.
  EXPECT_EQ(s["not_kept"], 2);
  // The id of the first run taken above. The frequency is still 99000 kHz, which has room now that
  // the rows of "roof" are gone.
  field(hit, JournalColumn::run_id) = "0000000000000000";
  EXPECT_EQ(model.take("shack", hit), "");  // a hit of a run kept is kept
  EXPECT_EQ(state(model, "shack")["hits"], 1);
  EXPECT_EQ(model.take("other", hit), "");  // on a station with no run kept, it needs one
  EXPECT_EQ(state(model)["not_kept"], 3);
}

TEST(LiveModel, ARunSeenBeforeItsRunRecordShowsItsPlanWhenTheRecordComes) {
  LiveModel model;
  const std::string id = "00000000000000b1";
  ASSERT_EQ(model.take("roof", hit_record(time_ago(30), id)), "");
  nlohmann::json s = state(model);
  ASSERT_EQ(s["runs"].size(), 1);
  EXPECT_EQ(s["runs"][0]["plan"], "not known yet (no run record seen)");
  const std::string summary = s["summary"];
  // With no run record the plan's fields are empty, and the summary must not print its sentence
  // around the gaps.
  EXPECT_EQ(summary.find(" MHz, step  kHz"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Plan:   not known yet"), std::string::npos) << summary;

  // The run record (retained by the broker), then the same again after a reconnection.
  ASSERT_EQ(model.take("roof", run_record(time_ago(100), id)), "");
  ASSERT_EQ(model.take("roof", run_record(time_ago(100), id)), "");
  s = state(model);
  ASSERT_EQ(s["runs"].size(), 1);
  EXPECT_EQ(s["runs"][0]["plan"], "144.000-146.000 MHz, step 25 kHz, FM, dwell 100 ms");
  // The run record fills in the run the hit had already opened, so the hit counted before it
  // stays.
  EXPECT_EQ(s["runs"][0]["hits"], 1);
  EXPECT_NE(std::string(s["summary"]).find("Plan:   144.000-146.000 MHz"), std::string::npos);
}

/// A hit of `mhz` with the record's other fields `more` ("" for none): ,"name":"Tower".
JournalRecord hit_of(const std::string& id, const std::string& khz, const std::string& more) {
  // `khz` goes in as a bare JSON number and `more` follows the last field as it stands, so it must
  // begin with its own comma. There is no frequency_mhz: the rows' names have to come from the
  // kHz.
  return record(R"({"record":"hit","time":")" + time_ago(20) + R"(","frequency_khz":)" + khz +
                R"(,"smeter":50,"pass":1,"run_id":")" + id + "\"" + more + "}");
}

TEST(LiveModel, ARowCarriesItsLatestNameAndPriorityMarkOnlyWhereThereAreAny) {
  LiveModel model;
  const std::string id = "00000000000000c1";
  ASSERT_EQ(model.take("roof", run_record(time_ago(100), id)), "");
  // 145500 gets two names and then a hit without one; 433500 gets two priority hits and then a
  // plain one. The last hit of each shows whether the row keeps what it learned.
  for (const JournalRecord& r :
       {hit_of(id, "144800", ""), hit_of(id, "145500", R"(,"name":"Old name")"),
        hit_of(id, "145500", R"(,"name":"Repeater \"GB3\"")"),
        hit_of(id, "145500", ""),  // a hit without a name leaves the row's name
        hit_of(id, "433500", R"(,"priority":1)"),
        hit_of(id, "433500", R"(,"name":"Ü-Relais","priority":1)"), hit_of(id, "433500", "")}) {
    ASSERT_EQ(model.take("roof", r), "");
  }
  // A hold record's name is its hit's too.
  ASSERT_EQ(model.take("roof", record(R"({"record":"hold","time":")" + time_ago(10) +
                                      R"(","frequency_khz":144800,"smeter":60,"pass":1,)"
                                      R"("action":"end","dwell_ms":3000,"name":"Held",)"
                                      R"("run_id":")" +
                                      id + "\"}")),
            "");
  const nlohmann::json rows = state(model)["rows"];
  // Rows come in order of frequency, not of arrival: 144.800, 145.500, 433.500.
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].size(), 7);
  EXPECT_EQ(rows[0][0], "144.800");
  EXPECT_EQ(rows[0][6], "Held");
  EXPECT_EQ(rows[1].size(), 7);
  EXPECT_EQ(rows[1][6], "Repeater \"GB3\"");
  // The eighth field is the priority mark. It stays although the latest hit on 433.500 had none.
  ASSERT_EQ(rows[2].size(), 8);
  EXPECT_EQ(rows[2][6], "Ü-Relais");
  EXPECT_EQ(rows[2][7], 1);
  // The live summary names them as korvel-report --summary does.
  const std::string summary = state(model)["summary"];
  EXPECT_NE(summary.find("  145.500   Repeater \"GB3\"     3"), std::string::npos) << summary;

  // Without names or priority hits a row is the six fields it always was.
  LiveModel plain;
  ASSERT_EQ(plain.take("roof", hit_record(time_ago(30), id)), "");
  // Compared as text, so an added empty field would show. After a single hit the first and last
  // times are both the station's latest.
  EXPECT_EQ(
      state(plain)["rows"].dump(),
      nlohmann::json::array({nlohmann::json::array({"145.500", 1, 50, 50, state(plain)["latest"],
                                                    state(plain)["latest"]})})
          .dump());
}

TEST(LiveModel, TheScanIsLiveOnlyWhileItRuns) {
  const std::string id = "00000000000000c1";
  struct Case {
    const char* what;
    std::vector<JournalRecord> records;
    const char* status;  ///< the broker's, "" for none
    const char* want;
  };
  // Quiet begins at 3600 seconds without a record. A run begun 90,000 seconds ago is running
  // because its latest hit is 30 seconds old. The broker's word goes before the clock: "online"
  // keeps a run silent for 7200 seconds running, and "offline" overrules one begun 5 seconds ago.
  const Case cases[] = {
      {"a run just begun", {run_record(time_ago(5), id)}, "", "running"},
      {"a run whose latest hit is recent",
       {run_record(time_ago(90'000), id), hit_record(time_ago(30), id)},
       "",
       "running"},
      {"a journal from last year, never ended",
       {run_record(time_ago(int64_t{366} * 86400), id),
        hit_record(time_ago(int64_t{366} * 86400 - 5), id)},
       "",
       "quiet"},
      {"an ended run", {run_record(time_ago(20), id), end_record(time_ago(10), id)}, "", "ended"},
      {"a quiet run whose korvel is on the broker",
       {run_record(time_ago(2 * kQuietSeconds), id)},
       "online",
       "running"},
      {"a recent run whose korvel left the broker",
       {run_record(time_ago(5), id)},
       "offline",
       "offline"},
  };
  for (const Case& c : cases) {
    LiveModel model;
    // The status comes before any record, so it has to make the station itself and outlast the
    // records that follow.
    if (*c.status != '\0') model.status("shack", c.status);
    for (const JournalRecord& r : c.records) ASSERT_EQ(model.take("shack", r), "") << c.what;
    EXPECT_EQ(state(model)["scan"], c.want) << c.what;
  }
}

TEST(LiveModel, AWarningTakenBackLeavesThePage) {
  LiveModel model;
  model.warn("a.csv: No such file or directory (waiting for it)");
  model.warn("b.csv:3: damaged line skipped (not a whole record)");
  // The text must be the same as the one given to warn(), as it is what finds the warning.
  model.unwarn("a.csv: No such file or directory (waiting for it)");
  EXPECT_EQ(state(model)["warnings"],
            nlohmann::json::array({"b.csv:3: damaged line skipped (not a whole record)"}));
}

}  // namespace
}  // namespace korvel
