#pragma once

namespace korvel {

/// Five pages of help, each ended by a wait for any key.
void show_help();

}  // namespace korvel
