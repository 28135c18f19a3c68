// The live page's model fed the records of a run with holds, as a journal or
// the broker hands them over: the hold shows while it lasts, its readings join
// the row.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "journal/journal_record.h"
#include "serve/serve_model.h"
#include "testing/test_journals.h"

namespace korvel {
namespace {

using C = JournalColumn;
using testing::kRun;
using testing::record_line;

JournalRecord record(const std::string& line) {
  const auto r = parse_journal_line(line.substr(0, line.size() - 1), kJournalColumnsWithoutRunId);
  EXPECT_TRUE(r) << line;
  return r.value_or(JournalRecord{});
}

/// A hit or hold record of 145012.5 kHz at 22:mm:ss.
std::string held(const std::string& kind, const std::string& time, const std::string& smeter,
                 const std::string& action, const std::string& ms = "") {
  return record_line(kind, "2026-12-24T22:" + time + "+01:00", "3",
                     {{C::frequency_mhz, "145.012"},
                      {C::frequency_khz, "145012.5"},
                      {C::smeter, smeter},
                      {C::action, action},
                      {C::dwell_ms, ms}});
}

struct Shown {
  nlohmann::json holding;
  nlohmann::json row;  ///< the row of 145.012
};

Shown shown(LiveModel& m) {
  const nlohmann::json j = nlohmann::json::parse(m.state_json(""));
  return {j["holding"], j["rows"].empty() ? nlohmann::json() : j["rows"][0]};
}

TEST(LiveModelHolds, TheHoldShowsWhileItLastsAndItsReadingsJoinTheRow) {
  LiveModel m;
  ASSERT_EQ(m.take("", record(kRun)), "");
  ASSERT_EQ(m.take("", record(held("hit", "00:05", "60", "hold"))), "");
  EXPECT_EQ(shown(m).holding, "145.0125");
  ASSERT_EQ(m.take("", record(held("hold", "00:07", "40", "reading"))), "");
  ASSERT_EQ(m.take("", record(held("hold", "00:50", "75", "reading"))), "");
  Shown during = shown(m);
  EXPECT_EQ(during.holding, "145.0125");
  EXPECT_EQ(during.row, nlohmann::json::parse(R"(["145.012", 1, 40, 75, "2026-12-24 22:00:05",
                                                  "2026-12-24 22:00:50"])"));
  ASSERT_EQ(m.take("", record(held("hold", "00:53", "75", "end", "45000"))), "");
  Shown after = shown(m);
  EXPECT_TRUE(after.holding.is_null());
  EXPECT_EQ(after.row[5], "2026-12-24 22:00:53");
  EXPECT_EQ(after.row[1], 1);  // the hold is one hit
  // A hold record that names no known step is refused.
  EXPECT_EQ(m.take("", record(held("hold", "00:54", "75", "begin"))), "bad action");
}

TEST(LiveModelHolds, APlainHitOrTheRunsEndShowsNoHold) {
  LiveModel m;
  ASSERT_EQ(m.take("", record(kRun)), "");
  ASSERT_EQ(m.take("", record(held("hit", "00:05", "60", ""))), "");
  EXPECT_TRUE(shown(m).holding.is_null());
  ASSERT_EQ(m.take("", record(held("hit", "00:09", "60", "hold"))), "");
  ASSERT_EQ(
      m.take("", record(record_line("end", "2026-12-24T22:00:10+01:00", "3", {{C::ended, "esc"}}))),
      "");
  EXPECT_TRUE(shown(m).holding.is_null());
}

}  // namespace
}  // namespace korvel
