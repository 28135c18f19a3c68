// What the host answers before the program itself starts: --help, --version
// and a configuration file that cannot be used. None of them touches the
// terminal's screen or a port; the program's own command line is left alone
// (only a whole command line of --help, -h or --version is taken here).
#pragma once

#include <cstdio>
#include <optional>

namespace korvel {

/// The usage printed for --help.
const char* usage_text();

/// Answers --help, -h and --version on `out`, and a bad configuration file on
/// `err`; returns the exit status then, or nothing when the program is to run.
std::optional<int> answer_host_command(int argc, const char* const* argv, std::FILE* out,
                                       std::FILE* err);

}  // namespace korvel
