// A count with its noun in the reports: "1 hit", "2 hits".
#pragma once

#include <string>

namespace korvel {

/// `one` for a count of 1, else `many`.
inline const char* noun(long n, const char* one, const char* many) {
  return n == 1 ? one : many;
}

/// "1 hit", "2 hits".
inline std::string counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + noun(n, one, many);
}

}  // namespace korvel
