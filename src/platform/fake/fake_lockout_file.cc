/*
 * Keeps lockout lines in memory: a refused append stores nothing, and another writer's lines are
 * handed over once, then cleared.
 */
#include "platform/fake/fake_lockout_file.h"

#include <utility>

namespace korvel {

FakeLockoutFile::FakeLockoutFile(FakeMachine& /*fm*/, std::string text)
    : start_text(std::move(text)) {}

int FakeLockoutFile::append(std::string_view line) {
  if (append_fault != 0) return append_fault;
  appended.emplace_back(line);
  return 0;
}

std::string FakeLockoutFile::added_lines() {
  ++looks;
  return std::exchange(others, "");
}

}  // namespace korvel
