// A test fixture that runs program routines on a FakeMachine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/state.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/fake/fake_machine.h"
#include "platform/pc.h"

namespace korvel::testing {

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    power_on(fm);
    reset_program_state();
  }

  /// Runs f; true when the program ended inside it (ProgramEnd).
  template <class F>
  bool ends(F&& f) {
    try {
      f();
    } catch (const ProgramEnd&) {
      return true;
    }
    return false;
  }

  /// Row r of page p as 80 characters.
  std::string row(int p, int r) const { return screen().row_text(p, r); }
  /// Row r of page p without its trailing blanks.
  std::string trimmed(int p, int r) const {
    std::string s = row(p, r);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  const Cell& cell(int p, int r, int c) const { return screen().cell(p, r, c); }
  /// The program's writes to the serial line, one text per write.
  std::vector<std::string> serial_writes() const {
    std::vector<std::string> w;
    for (const auto& [t, bytes] : fm.writes()) w.push_back(bytes);
    return w;
  }

  FakeMachine fm;
};

}  // namespace korvel::testing
