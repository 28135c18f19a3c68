// The clips the live model learns from clip records: listed the newest first
// with their frequency in the log's form, the latest kLiveClips kept a
// station, a damaged record refused, and a file found only under the station
// and folder whose record named it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "journal/journal_json.h"
#include "serve/serve_model.h"

namespace korvel {
namespace {

// The station the parser writes out is dropped, as each test names the station itself when it
// calls take(). A line that does not parse marks the test failed but does not end it: the caller
// goes on with a default record.
JournalRecord record(const std::string& json) {
  std::string station;
  const auto r = parse_journal_json(json, &station);
  EXPECT_TRUE(r) << json;
  return r.value_or(JournalRecord{});
}

// Pastes its arguments in unescaped, so they must be valid inside a JSON string. The numbers are
// quoted, which lets a test pass "x" or "-1" and still have readable JSON. The frequency_mhz stays
// 145.500 whatever `khz` says.
std::string clip_json(const std::string& file, const std::string& khz = "145500",
                      const std::string& ms = "4955", const std::string& action = "whole") {
  return R"({"record":"clip","time":"2027-01-04T07:01:53+01:00","scan_file":")" + file +
         R"(","dwell_ms":")" + ms + R"(","frequency_mhz":"145.500","frequency_khz":")" + khz +
         R"(","pass":3,"action":")" + action +
         R"(","message":"peak -10.5 dBFS","run_id":"1a0bd24086e93946"})";
}

nlohmann::json state(LiveModel& model, const std::string& station) {
  return nlohmann::json::parse(model.state_json(station));
}

TEST(LiveModelClips, ListsTheClipsNewestFirstWithWhatThePagePlays) {
  LiveModel model;
  const int folder = model.add_clips_folder("/srv/clips");
  ASSERT_EQ(model.take("shack", record(clip_json("2027-01-04/145.5000_070153.opus")), folder), "");
  // Both records carry the same time, so the newest is the one taken last, not the one with the
  // later time.
  ASSERT_EQ(model.take(
                "shack",
                record(clip_json("2027-01-04/145.0125_070210 x.opus", "145012.5", "120000", "cut")),
                folder),
            "");
  const nlohmann::json s = state(model, "shack");
  ASSERT_EQ(s["clips"].size(), 2u);
  const nlohmann::json& newest = s["clips"][0];
  EXPECT_EQ(newest["file"], "2027-01-04/145.0125_070210 x.opus");
  // The slash of the day folder stays, the space becomes %20, and the station goes along as a
  // query, since a clip is looked up under its station.
  EXPECT_EQ(newest["url"], "clips/2027-01-04/145.0125_070210%20x.opus?station=shack");
  // 145012.5 kHz is 145.0125 MHz, shown with three decimals. The record's own frequency_mhz says
  // 145.500, so the figure must come from frequency_khz.
  EXPECT_EQ(newest["mhz"], "145.012");  // as the log's row of the frequency names it
  EXPECT_EQ(newest["ms"], 120000);
  EXPECT_EQ(newest["cut"], true);
  EXPECT_EQ(s["clips"][1]["mhz"], "145.500");
  EXPECT_EQ(s["clips"][1]["start"], "2027-01-04 07:01:53");
  EXPECT_EQ(s["clips"][1]["peak"], "-10.5 dBFS");
  EXPECT_EQ(s["clips"][1]["cut"], false);
  EXPECT_EQ(s["clips_taken"], 2);
  EXPECT_EQ(s["stream"], nullptr);
  model.set_stream("http://shack.lan:8000/scanner");
  EXPECT_EQ(state(model, "shack")["stream"], "http://shack.lan:8000/scanner");
}

TEST(LiveModelClips, KeepsTheLatestClipsOfAStationAndServesOnlyThose) {
  LiveModel model;
  const int folder = model.add_clips_folder("clips");
  const auto name = [](std::size_t i) {
    return "2027-01-04/145.5000_" + std::to_string(i) + ".opus";
  };
  // Takes 503 clips, numbered 0 to 502. With 500 kept, numbers 0, 1 and 2 fall out and number 3 is
  // the oldest left.
  for (std::size_t i = 0; i < kLiveClips + 3; ++i) {
    ASSERT_EQ(model.take("shack", record(clip_json(name(i))), folder), "");
  }
  // The same clip told twice is one clip.
  ASSERT_EQ(model.take("shack", record(clip_json(name(kLiveClips + 2))), folder), "");
  const nlohmann::json s = state(model, "shack");
  EXPECT_EQ(s["clips"].size(), kLiveClips);
  // Counts the three clips no longer kept, but not the repeat of number 502: 503, not 504.
  EXPECT_EQ(s["clips_taken"], kLiveClips + 3);
  EXPECT_EQ(s["clips"][0]["file"], name(kLiveClips + 2));
  EXPECT_EQ(s["clips"][kLiveClips - 1]["file"], name(3));
  EXPECT_EQ(model.clip_folder("shack", name(3)), "clips");
  EXPECT_EQ(model.clip_folder("shack", name(2)), std::nullopt);  // no longer kept
  EXPECT_EQ(model.clip_folder("roof", name(3)), std::nullopt);   // another station's
  // The name asked for must be one a record gave. This path was in no record, so it gets no
  // folder.
  EXPECT_EQ(model.clip_folder("shack", "2027-01-04/../145.5000_3.opus"), std::nullopt);
}

TEST(LiveModelClips, AClipWithoutAKnownFolderIsListedNotServed) {
  LiveModel model;
  // Taken without a folder number, so it falls back to the default clips folder, which is not set
  // yet.
  ASSERT_EQ(model.take("roof", record(clip_json("2027-01-04/a.opus"))), "");
  EXPECT_EQ(state(model, "roof")["clips"][0]["url"], nullptr);
  EXPECT_EQ(model.clip_folder("roof", "2027-01-04/a.opus"), std::nullopt);
  // The broker's clips, once --clips names their folder.
  model.set_default_clips(model.add_clips_folder("/srv/clips"));
  ASSERT_EQ(model.take("roof", record(clip_json("2027-01-04/b.opus"))), "");
  EXPECT_EQ(model.clip_folder("roof", "2027-01-04/b.opus"), "/srv/clips");
}

TEST(LiveModelClips, ADamagedClipRecordIsRefused) {
  // Each case spoils one field of an otherwise good clip record, so the reason returned can be
  // tied to that field.
  const struct Case {
    std::string json;
    std::string fault;
  } cases[] = {
      {clip_json("../../etc/passwd"), "bad clip file name"},
      {clip_json("/etc/passwd"), "bad clip file name"},
      {clip_json(""), "bad clip file name"},
      {clip_json("a.opus", "145500", "-1"), "bad clip length"},
      {clip_json("a.opus", "145500", "x"), "bad clip length"},
      {clip_json("a.opus", "0"), "bad frequency_khz"},
      {clip_json("a.opus", "145500", "10", "half"), "bad action"},
  };
  for (const Case& c : cases) {
    // A new model for each case, so that nothing an earlier case left behind can hide a station
    // made by this one.
    LiveModel model;
    EXPECT_EQ(model.take("shack", record(c.json), model.add_clips_folder("clips")), c.fault)
        << c.json;
    // The refusal comes before a station is made: asked for "shack", the state names no station at
    // all.
    EXPECT_EQ(state(model, "shack")["station"], nullptr) << c.json;
  }
}

}  // namespace
}  // namespace korvel
