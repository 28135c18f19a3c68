/*
 * Turns a run-time error code into one of three outcomes, chosen by the single handler slot
 * in_force. raise_error either records the code and returns, or runs the handler's ending steps
 * and throws ProgramEnd, or hands over to platform_report, which shows a message, waits for a key
 * and throws too. Two flags mark the stages that may themselves raise errors, so nested errors
 * move forward from steps to report to immediate end and cannot loop.
 */
#include "platform/errors.h"

#include <optional>

#include "base/scope_exit.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace korvel {

float last_error = 0;

namespace {

std::optional<ErrorHandler> in_force;
EndingError ended_by;
// Set while an ending handler's steps or the platform report run, so that an
// error raised inside them cannot start them over again.
bool ending_steps_running = false;
bool report_running = false;

}  // namespace

std::string error_message(int code) {
  switch (code) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kOutOfMemory:
      return "Out of memory";
    case kSubscriptOutOfRange:
      return "Subscript out of range";
    case kDivisionByZero:
      return "Division by zero";
    case kTypeMismatch:
      return "Type mismatch";
    case kOutOfStringSpace:
      return "Out of string space";
    case kDeviceTimeout:
      return "Device timeout";
    case kDeviceFault:
      return "Device fault";
    case kOutOfPaper:
      return "Out of paper";
    case kBadFileNameOrNumber:
      return "Bad file name or number";
    case kFileNotFound:
      return "File not found";
    case kBadFileMode:
      return "Bad file mode";
    case kFileAlreadyOpen:
      return "File already open";
    case kDeviceIoError:
      return "Device I/O error";
    case kDiskFull:
      return "Disk full";
    case kInputPastEnd:
      return "Input past end of file";
    case kBadFileName:
      return "Bad file name";
    case kTooManyFiles:
      return "Too many files";
    case kDeviceUnavailable:
      return "Device unavailable";
    case kCommBufferOverflow:
      return "Communication-buffer overflow";
    case kPermissionDenied:
      return "Permission denied";
    case kDiskNotReady:
      return "Disk not ready";
    case kDiskMediaError:
      return "Disk-media error";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}

void install(const ErrorHandler& handler) {
  in_force = handler;
}

bool handler_installed() {
  return in_force.has_value();
}

// The slot holds the caller's pointer, not a copy of the text, so the name given to install must
// outlive the handler. ended_by copies it into a string.
const char* handler_routine() {
  return in_force ? in_force->routine : "";
}

const EndingError& ending_error() {
  return ended_by;
}

void reset_error_slot() {
  in_force.reset();
  ended_by = EndingError{};
  ending_steps_running = false;
  report_running = false;
}

void raise_error(int code) {
  if (report_running) throw ProgramEnd{kEndedOnError};
  // Nested errors skip in_force, even if the steps have just installed a record-and-resume
  // handler. platform_report does not return, so in_force holds a value below this line.
  if (ending_steps_running || !in_force) platform_report(code);
  if (in_force->kind == HandlerKind::record_and_resume) {
    last_error = static_cast<float>(code);
    return;
  }
  ended_by = EndingError{code, in_force->routine};
  {
    // A copy: the steps may install another handler over this one.
    std::function<void(int)> steps = in_force->ending_steps;
    ending_steps_running = true;
    const ScopeExit clear{[] { ending_steps_running = false; }};
    // Calling an empty std::function would throw bad_function_call, so a handler without steps
    // goes straight to ProgramEnd.
    if (steps) steps(code);
  }
  throw ProgramEnd{kEndedOnError};
}

void platform_report(int code) {
  // Keeps the first error: if steps for code 57 raise 25, the screen shows the message of 25 but
  // ending_error() still gives 57 and its routine.
  if (ended_by.code == 0) ended_by = EndingError{code, ""};
  {
    report_running = true;
    const ScopeExit clear{[] { report_running = false; }};
    print(error_message(code));
    print_line();
    print("Hit any key to return to system");
    wait_for_any_key();
  }
  throw ProgramEnd{kEndedOnError};
}

}  // namespace korvel
