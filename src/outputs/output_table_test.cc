// The outputs' table: which rows open, in what order, what a failure says,
// and that every output of a run writes the same run's records.
#include "outputs/output_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "control/state.h"
#include "platform/fake/fake_journal.h"
#include "platform/fake/fake_machine.h"
#include "platform/linux/host/settings.h"
#include "platform/pc.h"
#include "testing/real_test_support.h"

namespace korvel {
namespace {

using testing::ScopedEnv;

/// What the openers of the test rows saw, in order.
std::vector<std::string>& opened() {
  static std::vector<std::string> all;
  return all;
}

/// A place in memory that keeps every record it is given.
struct MemorySink : RecordSink {
  std::vector<std::string>* records;
  explicit MemorySink(std::vector<std::string>* to) : records(to) {}
  int start(std::string_view header) override { return append(std::string(header) + "\n"); }
  int append(std::string_view r) override {
    records->emplace_back(r);
    return 0;
  }
  std::string take_notice() override { return std::exchange(notice, ""); }
  std::string notice;  ///< what the sink says next, once
};

MemorySink* broker_sink = nullptr;

std::vector<std::string> journal_records;
std::vector<std::string> broker_records;

bool open_a(const std::string& value, OpenOutput& out, std::string&) {
  opened().push_back("journal=" + value);
  out.sink = std::make_unique<MemorySink>(&journal_records);
  out.form = csv_form();
  return true;
}
bool open_b(const std::string& value, OpenOutput& out, std::string&) {
  opened().push_back("mqtt=" + value);
  auto sink = std::make_unique<MemorySink>(&broker_records);
  broker_sink = sink.get();
  out.sink = std::move(sink);
  out.form = json_form("shack");
  return true;
}
bool refuse(const std::string& value, OpenOutput&, std::string& message) {
  opened().push_back("refused=" + value);
  message = "korvel: cannot open " + value;
  return false;
}

/// An output that is an observer of its own (as the clips are), with notes for the journal.
struct NotingObserver : ScanObserver {
  RecordWriter* journal = nullptr;
  void tick() override {
    if (journal == nullptr) return;
    journal->output_note("audio", "- sound source lost");
    journal->clip_lost("audio", {"", 145600, "22:00:07", 4.21, 0, false, 4},
                       "clip lost: no sound from the source then");
  }
};
NotingObserver* noting = nullptr;
bool open_noting(const std::string& value, OpenOutput& out, std::string&) {
  opened().push_back("audio=" + value);
  auto o = std::make_unique<NotingObserver>();
  noting = o.get();
  out.notes_to = [n = o.get()](RecordWriter& journal) { n->journal = &journal; };
  out.observer = std::move(o);
  return true;
}

constexpr OutputRow kTestRows[] = {{"journal", open_a, true}, {"mqtt", open_b}};
// The observer first, as the clips' row is: it gets the journal opened after it.
constexpr OutputRow kNotingRows[] = {
    {"audio", open_noting}, {"journal", open_a, true}, {"mqtt", open_b}};
constexpr OutputRow kRefusingRows[] = {{"journal", refuse, true}, {"mqtt", open_b}};

class OutputTable : public ::testing::Test {
 protected:
  OutputTable() {
    opened().clear();
    journal_records.clear();
    broker_records.clear();
  }
  /// The radio on and a run begun at 22:00:00, told to every output.
  void start_run(const Outputs& outputs) {
    power_on(fm);
    reset_program_state();
    for (ScanObserver* o : outputs.observers()) {
      o->run_start({plan, "FM", 100, 1, "22:00:00", "", 1});
    }
  }
  FakeMachine fm;
  FakeJournal host{fm};  ///< the date and the run ids
  ScopedEnv no_journal{"KORVEL_JOURNAL", std::nullopt};
  ScopedEnv no_mqtt{"KORVEL_MQTT", std::nullopt};
  ScopedEnv audio{"KORVEL_AUDIO", "rx.monitor"};
};

TEST_F(OutputTable, OnlyTheRowsWhoseSettingIsSetOpenInTheTablesOrder) {
  struct Case {
    const char* name;
    std::optional<std::string> journal, mqtt;
    std::vector<std::string> expected;
  };
  for (const Case& c : {Case{"none", std::nullopt, std::nullopt, {}},
                        Case{"mqtt only", std::nullopt, "mqtt://b", {"mqtt=mqtt://b"}},
                        Case{"both", "j.csv", "mqtt://b", {"journal=j.csv", "mqtt=mqtt://b"}}}) {
    SCOPED_TRACE(c.name);
    opened().clear();
    ScopedEnv journal("KORVEL_JOURNAL", c.journal);
    ScopedEnv mqtt("KORVEL_MQTT", c.mqtt);
    Outputs outputs;
    ASSERT_TRUE(outputs.open(kTestRows, host, stderr));
    EXPECT_EQ(opened(), c.expected);
    EXPECT_EQ(outputs.observers().size(), c.expected.size());
  }
}

TEST_F(OutputTable, AnOutputThatCannotOpenStopsTheRestWithItsMessage) {
  ScopedEnv journal("KORVEL_JOURNAL", "j.csv");
  ScopedEnv mqtt("KORVEL_MQTT", "mqtt://b");
  Outputs outputs;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(outputs.open(kRefusingRows, host, stderr));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "korvel: cannot open j.csv\n");
  EXPECT_EQ(opened(), std::vector<std::string>{"refused=j.csv"});  // the broker never dialled
}

TEST_F(OutputTable, EveryOutputWritesTheSameRunsRecords) {
  ScopedEnv journal("KORVEL_JOURNAL", "j.csv");
  ScopedEnv mqtt("KORVEL_MQTT", "mqtt://b");
  Outputs outputs;
  ASSERT_TRUE(outputs.open(kTestRows, host, stderr));
  start_run(outputs);
  ASSERT_EQ(journal_records.size(), 2u);  // the header, the run
  ASSERT_EQ(broker_records.size(), 1u);
  EXPECT_EQ(journal_records[0], std::string(kJournalHeader) + "\n");
  EXPECT_TRUE(journal_records[1].ends_with(",0000000000000001,,\n")) << journal_records[1];
  EXPECT_NE(broker_records[0].find("\"run_id\":\"0000000000000001\""), std::string::npos)
      << broker_records[0];
}

TEST_F(OutputTable, AnotherOutputsNoticeIsKeptOnceInTheJournal) {
  ScopedEnv journal("KORVEL_JOURNAL", "j.csv");
  ScopedEnv mqtt("KORVEL_MQTT", "mqtt://b");
  Outputs outputs;
  ASSERT_TRUE(outputs.open(kTestRows, host, stderr));
  start_run(outputs);
  broker_sink->notice = "- MQTT connection lost";
  for (int i = 0; i < 3; ++i) {
    for (ScanObserver* o : outputs.observers()) o->tick();
  }
  ASSERT_EQ(journal_records.size(), 3u) << "the header, the run, one output record";
  EXPECT_TRUE(journal_records[2].starts_with("output,")) << journal_records[2];
  EXPECT_NE(journal_records[2].find(",mqtt,,,MQTT connection lost,"), std::string::npos)
      << journal_records[2];
  EXPECT_EQ(broker_records.size(), 1u) << "the output that said it is not told it again";
}

TEST_F(OutputTable, AnObserverBeforeTheJournalKeepsItsNotesAndLostClipsThere) {
  ScopedEnv journal("KORVEL_JOURNAL", "j.csv");
  ScopedEnv mqtt("KORVEL_MQTT", "mqtt://b");
  Outputs outputs;
  ASSERT_TRUE(outputs.open(kNotingRows, host, stderr));
  ASSERT_NE(noting->journal, nullptr);
  start_run(outputs);
  noting->tick();
  ASSERT_EQ(journal_records.size(), 4u) << "the header, the run, two output records";
  EXPECT_NE(journal_records[2].find(",audio,,,sound source lost,"), std::string::npos)
      << journal_records[2];
  // Dated by the clip's start, with its length, frequency and pass.
  EXPECT_TRUE(journal_records[3].starts_with("output,")) << journal_records[3];
  EXPECT_NE(journal_records[3].find("T22:00:07"), std::string::npos) << journal_records[3];
  EXPECT_NE(journal_records[3].find(
                ",4210,145.600,145600,,4,audio,,,clip lost: no sound from the source then,"),
            std::string::npos)
      << journal_records[3];
  EXPECT_EQ(broker_records.size(), 1u) << "the broker has the run record only";
}

TEST_F(OutputTable, AnObserverWithoutAJournalIsHandedNone) {
  ScopedEnv mqtt("KORVEL_MQTT", "mqtt://b");
  Outputs outputs;
  ASSERT_TRUE(outputs.open(kNotingRows, host, stderr));
  EXPECT_EQ(opened(), (std::vector<std::string>{"audio=rx.monitor", "mqtt=mqtt://b"}));
  EXPECT_EQ(noting->journal, nullptr);
}

/// An output after the journal's row that says one notice at its first tick.
struct SayingObserver : ScanObserver {
  OutputNotes notes;
  bool said = false;
  void tick() override {
    if (!std::exchange(said, true)) notes.say("- stream lost");
  }
};

bool open_saying(const std::string& value, OpenOutput& out, std::string&) {
  opened().push_back("stream=" + value);
  auto o = std::make_unique<SayingObserver>();
  out.notes_to = [n = &o->notes](RecordWriter& journal) { *n = {&journal, "stream"}; };
  out.observer = std::move(o);
  return true;
}

TEST_F(OutputTable, AnObserversNoticeGoesToTheJournalOfARowBeforeIt) {
  static constexpr OutputRow kRows[] = {{"journal", open_a, true}, {"stream", open_saying}};
  ScopedEnv journal("KORVEL_JOURNAL", "j.csv");
  ScopedEnv stream("KORVEL_STREAM", "icecast://s:pw@h/m");
  Outputs outputs;
  ASSERT_TRUE(outputs.open(kRows, host, stderr));
  start_run(outputs);
  for (int i = 0; i < 3; ++i) {
    for (ScanObserver* o : outputs.observers()) o->tick();
  }
  ASSERT_EQ(journal_records.size(), 3u) << "the header, the run, one output record";
  EXPECT_NE(journal_records[2].find(",stream,,,stream lost,"), std::string::npos)
      << journal_records[2];
}

TEST(OutputRows, EveryOutputIsASettingAConfigurationFileMaySet) {
  const auto& keys = setting_keys();
  for (const OutputRow& row : output_rows()) {
    EXPECT_NE(std::find(keys.begin(), keys.end(), row.key), keys.end()) << row.key;
  }
}

}  // namespace
}  // namespace korvel
