// The error handler of each routine that has one; each routine installs its own
// when it starts, and it stays in force until the next install.
#pragma once

namespace korvel {

// Ending handlers.
void install_pause_handler();              ///< "- error in pause subroutine "
void install_frequency_command_handler();  ///< "- error in frequency function "
void install_scan_engine_handler();        ///< "- error in scan.engine ", CAT off
void install_smeter_handler();             ///< "- error in smeter function ", CAT off
void install_scan_log_handler();           ///< "- error in scan.log", zone, code, CAT off

// Record-and-resume handlers.
void install_squelch_handler();
void install_range_setup_handler();
void install_load_scan_file_handler();
void install_status_screen_handler();
void install_save_results_handler();
void install_print_results_handler();

}  // namespace korvel
