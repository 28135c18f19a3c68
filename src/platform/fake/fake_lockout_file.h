// A lockout file for tests: its starting text and every line appended, in
// memory, with a fault on any append, and lines another korvel added.
//
//     FakeMachine fm;
//     FakeLockoutFile lockouts(fm, "145.010\n");  // handed to the run by testing/fake_run.h
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/fake_machine.h"
#include "platform/lockout_sink.h"

namespace korvel {

class FakeLockoutFile : public LockoutSink {
 public:
  explicit FakeLockoutFile(FakeMachine& fm, std::string text = "");
  FakeLockoutFile(const FakeLockoutFile&) = delete;
  FakeLockoutFile& operator=(const FakeLockoutFile&) = delete;

  std::string start_text;             ///< what the file held when the run began
  std::vector<std::string> appended;  ///< each append that succeeded
  int append_fault = 0;               ///< the code every append fails with; 0 none
  std::string others;                 ///< lines another writer added, given at the next look
  int looks = 0;                      ///< how often the run looked for added lines

  const std::string& text() override { return start_text; }
  int append(std::string_view line) override;
  std::string added_lines() override;
  std::string local_date_time() override { return "2026-12-24T12:00:00+01:00"; }
};

}  // namespace korvel
