// korvel-report's last line of defence: whatever its body throws ends it with
// a message and exit status 1, never with std::terminate.
#pragma once

#include <cstdio>
#include <functional>

namespace korvel {

/// The status of `body`, or 1 with "korvel-report: ..." on `err` when it throws.
int report_guarded(const std::function<int()>& body, std::FILE* err = stderr);

}  // namespace korvel
