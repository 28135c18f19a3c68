// Run-time errors and the one error handler in force.
//
// Platform operations that fail call raise_error(code). What happens then is
// decided by the handler installed last: a record-and-resume handler stores the
// code in last_error and raise_error returns, so the failed operation does
// nothing more and its caller goes on with its next step; an ending handler
// runs its ending steps and the program ends (ProgramEnd is thrown and caught
// at the top); with no handler the platform's report is shown and the program
// ends.
#pragma once

#include <functional>
#include <string>

namespace korvel {

// Error codes the platform raises.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kCommBufferOverflow = 69;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;

/// The message of an error code ("Overflow"), or "Unprintable error".
std::string error_message(int code);

/// The code stored by the record-and-resume handler in force; 0 for none.
extern float last_error;

/// Thrown to end the program; caught at the top, which closes every channel and
/// restores the terminal. Never thrown past main.
struct ProgramEnd {
  int status = 0;  ///< the process exit status: 0 after help or ESC, 1 after an error message
};

/// How the program ends after one of its error messages.
inline constexpr int kEndedOnError = 1;

enum class HandlerKind { record_and_resume, ending };

struct ErrorHandler {
  const char* routine = "";  ///< who installed it, for diagnostics
  HandlerKind kind = HandlerKind::record_and_resume;
  /// Ending handlers only: the steps before the end (message, CAT off).
  std::function<void(int code)> ending_steps;
};

/// Makes `handler` the handler in force until the next install.
void install(const ErrorHandler& handler);
/// True while some handler is in force.
bool handler_installed();
/// The routine name of the handler in force ("" for none).
const char* handler_routine();
/// Forgets the handler in force (program start; tests).
void reset_error_slot();

/// What ended the program through an ending handler or the platform's report.
struct EndingError {
  int code = 0;         ///< 0 while no error has ended the program
  std::string routine;  ///< whose handler it was ("" for the platform's report)
};
const EndingError& ending_error();

/// Passes a run-time error to the handler in force. Returns only under a
/// record-and-resume handler; otherwise throws ProgramEnd.
void raise_error(int code);

/// The platform's report for an error while no handler is in force: the
/// message of the code, "Hit any key to return to system", a wait for a key.
/// Then throws ProgramEnd.
[[noreturn]] void platform_report(int code);

}  // namespace korvel
