// A run with holds on the fake machine, its keys' files saved in the middle of
// holds, and the same files rebuilt from its journal: byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/state.h"
#include "journal/journal_record.h"
#include "log/scan_log_table.h"
#include "platform/console.h"
#include "platform/fake/fake_journal.h"
#include "platform/fake/fake_machine.h"
#include "platform/pc.h"
#include "program/main_sequence.h"
#include "report/rebuild.h"
#include "testing/fake_link.h"
#include "testing/fake_run.h"
#include "testing/test_journals.h"

namespace korvel {
namespace {

using testing::FakeDiskReportMachine;
using testing::TempDir;
using testing::write_file;

/// A carrier on `mhz`, keyed `on` seconds of every `on + off`.
sim::Signal keyed(double mhz, double strength, double on, double off) {
  sim::Signal s;
  s.frequency_hz = static_cast<std::int64_t>(std::llround(mhz * 1e6));
  s.strength_percent = strength;
  s.keyed_on_s = on;
  s.keyed_off_s = off;
  return s;
}

class HoldsAgainstJournal : public ::testing::Test {
 protected:
  struct Save {
    char key;
    double after;  ///< pressed at the first hold from this second of the run on
  };

  /// Scans with the hold setting; each save is keyed while a hold is under way.
  void scan(const std::vector<Save>& saves, double quit_at) {
    fm.files["test.dat"] = "FM\r\n100\r\n145.0125\r\n145.030\r\n433.500\r\n1296.200\r\n";
    sim::Settings settings;
    settings.smeter_spread_percent = 20;  // readings that wander within a hold
    settings.live_meter = true;
    sim::SimulatedRadio radio(
        fm,
        sim::Band{{keyed(145.0125, 60, 7, 4), keyed(145.030, 70, 12, 5), keyed(1296.2, 40, 2, 9)}},
        settings);
    std::size_t next = 0;
    bool typing = false;
    bool quit = false;
    fm.on_wait = [&](FakeMachine& m) {
      const bool holding = screen().text_at(static_cast<int>(shown_page), 24, 8, 9) == "   HOLD  ";
      if (!typing && next < saves.size() && m.now() >= saves[next].after && holding) {
        m.press(FakeMachine::letter(saves[next].key));
        typing = true;
      }
      if (typing &&
          screen().text_at(static_cast<int>(entry_page), 24, 1, 18) == "- enter filename: ") {
        m.type(std::string(1, saves[next].key) + std::to_string(next + 1) + ".out\r");
        typing = false;
        ++next;
      }
      if (m.now() >= quit_at && !quit) {
        m.press(FakeMachine::esc());
        quit = true;
      }
    };
    testing::FakeRun with;
    with.journal(journal).hold(1.0);
    ASSERT_EQ(run_program(fm, "test.dat/1", with.setup()), 0);
    ASSERT_EQ(next, saves.size());
  }

  /// The file of the save-th save, rebuilt from the journal by the report's own routines.
  std::string rebuilt(int save, char key) {
    TempDir dir;
    write_file(dir / "j.csv", journal.content);
    FakeMachine disk;
    FakeDiskReportMachine m(disk);
    LogRebuild rebuild(false, m);
    Selector selector(Selection{}, {&rebuild}, save);
    const Journals journals = read_journals({dir / "j.csv"}, selector);
    const Selected selected = selector.selected(journals);
    EXPECT_EQ(write_result_file(selected, rebuild.rows(), key, "rebuilt", m), "");
    return disk.files["rebuilt"];
  }

  const double start = 22 * 3600.0 + 58 * 60;  // the holds run past a change of minute
  FakeMachine fm{start};
  FakeJournal journal{fm};
};

TEST_F(HoldsAgainstJournal, FilesSavedInHoldsAreRebuiltByteForByte) {
  const std::vector<Save> saves = {{'w', 20}, {'s', 50}, {'w', 95}, {'y', 120}};
  scan(saves, 150);
  const std::string first = fm.files["w1.out"];
  // Readings wandered within the holds: rows whose lowest and highest differ.
  EXPECT_NE(first.find("145.0125,"), std::string::npos) << first;
  bool spread = false;
  for (int i = 1; i <= scan_log_table.log_count; ++i)
    spread |= scan_log_table.smeter_min[i] < scan_log_table.smeter_max[i];
  EXPECT_TRUE(spread);
  for (std::size_t i = 0; i < saves.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const std::string name = std::string(1, saves[i].key) + std::to_string(i + 1) + ".out";
    ASSERT_FALSE(fm.files[name].empty());
    EXPECT_EQ(rebuilt(static_cast<int>(i + 1), static_cast<char>(std::toupper(saves[i].key))),
              fm.files[name]);
  }
}

TEST_F(HoldsAgainstJournal, AllJoinsAHoldsReadingsByTheSameRule) {
  scan({}, 150);
  TempDir dir;
  write_file(dir / "j.csv", journal.content);
  FakeMachine disk;
  FakeDiskReportMachine m(disk);
  const Selected selected = select_records(read_journals({dir / "j.csv"}), {});
  // Far from the log's limits, --all is the scan's own log, row for row.
  const std::vector<LogRow> all = rebuild_log(selected, true, m);
  EXPECT_EQ(rebuild_log(selected, false, m), all);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_LT(all[0].smeter_min, all[0].smeter_max);
  EXPECT_NE(all[0].first_heard, all[0].last_heard);
}

TEST_F(HoldsAgainstJournal, NoReadingOfAHoldIsZeroWhenTheCarrierDropsInADwell) {
  // The meter reads the air at its query: one read after a dwell the carrier
  // left within would read 0.
  scan({}, 150);
  for (int i = 1; i <= scan_log_table.log_count; ++i)
    EXPECT_GT(scan_log_table.smeter_min[i], 0) << scan_log_table.frequency[i];
}

}  // namespace
}  // namespace korvel
