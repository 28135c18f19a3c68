#pragma once

#include <string>

#include "platform/machine.h"
#include "program/run_setup.h"

namespace korvel {

/// The arguments joined by blanks, leading blanks removed, letter case kept.
std::string typed_command_line_tail(int argc, const char* const* argv);
/// The command-line tail the program works with: a..z upper-cased.
std::string command_line_tail(const std::string& typed_tail);

/// The main sequence; ends by throwing ProgramEnd (or returning after help).
void main_sequence(const std::string& command_line);

/// Runs the whole program on a machine with the outputs and steering of
/// `setup`: power on, main sequence, and on every way out closes all channels.
/// Returns the process exit status.
int run_program(Machine& machine, const std::string& typed_tail, const RunSetup& setup = {});

}  // namespace korvel
