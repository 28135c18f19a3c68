// A station's pause as its command records tell it.
#include "serve/pause_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvel {
namespace {

// Replays each list of records from the start and checks only the final state. An expected nullopt
// and an expected "" are different results: the first means no command was seen, the second that
// the scan is not paused.
TEST(PauseState, CommandsDonePauseAndResumeTheScan) {
  struct Record {
    const char* kind;
    const char* action;
    const char* message;
  };
  const struct Case {
    std::vector<Record> records;
    std::optional<std::string> paused;
  } cases[] = {
      {{}, std::nullopt},
      {{{"hit", "", ""}, {"run", "", ""}}, std::nullopt},  // no command seen: nothing said
      {{{"command", "pause", "by page: done"}}, "page"},
      {{{"command", "pause", "by page: refused: no frequencies"}}, ""},
      {{{"command", "pause", "by page: done"}, {"command", "resume", "by page: done"}}, ""},
      {{{"command", "pause", "by page: done"}, {"command", "hold", "by kitchen: done"}}, ""},
      {{{"command", "pause", "by page: done"}, {"command", "skip", "by page: done"}}, "page"},
      {{{"command", "pause", "by page: done"}, {"command", "resume", "by page: refused: x"}},
       "page"},
      {{{"command", "pause", "by page: done"}, {"hit", "", ""}}, "page"},
      {{{"command", "pause", "by page: done"}, {"end", "", ""}}, ""},
      {{{"command", "pause", "by page: done"}, {"run", "", ""}}, ""},
      {{{"command", "pause", "by : done"}}, ""},  // no user: not a record korvel writes
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that no case inherits the pause of the one before.
    std::optional<std::string> paused;
    std::string shown;
    for (const Record& r : c.records) {
      // Each result feeds the next call: after "page", a refused resume returns "page" again,
      // while a run returns "".
      paused = paused_after(paused, r.kind, r.action, r.message);
      // Collects the records so that a failure names the sequence that led to it.
      shown += std::string(r.kind) + " " + r.action + " " + r.message + "; ";
    }
    EXPECT_EQ(paused, c.paused) << shown;
  }
}

}  // namespace
}  // namespace korvel
