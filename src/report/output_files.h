// korvel-report's outputs: never one of its journals, never two options on one
// file, and each appears whole or not at all (written to a temporary file
// beside it, then renamed into place).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace korvel {

/// An output as asked for: the option ("--svg") and the path given.
using OutputRequest = std::pair<std::string, std::string>;

/// The path with its symbolic links followed to the file they name (which
/// need not exist yet); the path itself when it is no link.
std::string output_destination(const std::string& path);

/// "" when every output may be written; otherwise why not, naming both files:
/// an output that is one of the inputs (the same file, also by a link), or two
/// outputs that name the same file (not a device or FIFO, which take both).
std::string refused_outputs(const std::vector<std::string>& inputs,
                            const std::vector<OutputRequest>& outputs);

/// Writes the output at `path`: `write` ("" or what went wrong) fills a
/// temporary file in the same directory, which then takes the place of the
/// destination (with the mode of the file it replaces). A device, FIFO or
/// directory there is written in place, and a file this process may not write
/// is refused as an open would refuse it. Returns "" or what went wrong: the
/// writer's message, or `system_error(errno)` of the step that failed; the
/// destination is then as it was and no temporary file is left.
std::string write_output(const std::string& path,
                         const std::function<std::string(const std::string& to)>& write,
                         const std::function<std::string(int err)>& system_error);

/// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary file being
/// written before they end the process as they would have.
void remove_temporary_file_on_signals();

}  // namespace korvel
