// korvel: a logging frequency scanner for the Yaesu FT-736R.
#include <cstdio>
#include <exception>

#include "outputs/mqtt_output.h"
#include "outputs/output_table.h"
#include "plan/lockout_list.h"
#include "platform/linux/host/settings.h"
#include "platform/linux/real_journal.h"
#include "platform/linux/real_lockout_file.h"
#include "platform/linux/real_machine.h"
#include "program/host_command.h"
#include "program/main_sequence.h"

namespace {
// An end that is none of the program's own (sysexits' EX_SOFTWARE).
constexpr int kInternalError = 70;
// A run that ended as asked but could not write every record to its journal.
constexpr int kRecordsLost = 3;

/// The lockout setting's file, read and checked; false after a message on `err`.
bool open_lockout_setting(std::unique_ptr<korvel::LockoutSink>& lockout, std::FILE* err) {
  const std::string path = korvel::setting("lockout");
  if (path.empty()) return true;
  const std::string source = korvel::setting_text("lockout", path);
  std::string reason;
  lockout = korvel::open_lockout_file(path, reason);
  if (!lockout) {
    std::fprintf(err, "korvel: cannot read the lockout file %s (%s): %s\n", path.c_str(),
                 source.c_str(), reason.c_str());
    return false;
  }
  korvel::LockoutList list;
  const std::string fault = list.parse(lockout->text());
  if (!fault.empty()) {
    std::fprintf(err, "korvel: lockout file %s (%s), %s\n", path.c_str(), source.c_str(),
                 fault.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The machine is gone (terminal and line restored, CAT off sent) before a
  // message is written on the normal screen.
  try {
    if (const auto status = korvel::answer_host_command(argc, argv, stdout, stderr)) return *status;
    const std::string tail = korvel::typed_command_line_tail(argc - 1, argv + 1);
    // The lockout file is read before anything starts: a line that cannot be read stops the run.
    korvel::RunSetup setup;
    std::unique_ptr<korvel::LockoutSink> lockout;
    if (!open_lockout_setting(lockout, stderr)) return 1;
    setup.steering = {lockout.get(), korvel::hold_seconds(), korvel::hold_max_seconds()};
    // The outputs are opened before the terminal and the port: a run that cannot keep its
    // journal never starts. They outlive the machine: a broker may wait to drain at the end,
    // and says what it could not send once the terminal is back.
    std::string control_fault;
    if (!korvel::control_setting_usable(control_fault)) {
      std::fprintf(stderr, "%s\n", control_fault.c_str());
      return 1;
    }
    korvel::Outputs outputs;
    if (!outputs.open(korvel::output_rows(), korvel::host_records(), stderr)) return 1;
    setup.outputs = outputs.observers();
    setup.steering.commands = outputs.commands();
    int status = 0;
    {
      auto machine = korvel::make_real_machine();
      status = korvel::run_program(*machine, tail, setup);
    }
    // Said once the terminal is back, after what the machine had to say.
    if (outputs.close() > 0 && status == 0) status = kRecordsLost;
    if (korvel::CommandQueue* commands = outputs.commands()) {
      if (const long n = commands->refused(); n > 0) {
        std::fprintf(stderr, "korvel: %ld command%s from the broker refused\n", n,
                     n == 1 ? "" : "s");
      }
    }
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvel: ended by an internal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "korvel: ended by an internal error\n");
  }
  return kInternalError;
}
