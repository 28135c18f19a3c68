// A scope guard: an action that runs when the scope is left, whichever way
// (the end of the block, a return, or an exception such as ProgramEnd).
#pragma once

#include <utility>

namespace korvel {

template <typename Action>
class ScopeExit {
 public:
  explicit ScopeExit(Action action) : action_(std::move(action)) {}
  ~ScopeExit() { action_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Action action_;
};

}  // namespace korvel
