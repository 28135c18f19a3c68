// korvel: a logging frequency scanner for the Yaesu FT-736R.
#include <cstdio>
#include <exception>

#include "journal/journal_record.h"
#include "plan/lockout_list.h"
#include "platform/linux/host/settings.h"
#include "platform/linux/real_journal.h"
#include "platform/linux/real_lockout_file.h"
#include "platform/linux/real_machine.h"
#include "platform/linux/real_mqtt.h"
#include "program/host_command.h"
#include "program/main_sequence.h"

namespace {
// An end that is none of the program's own (sysexits' EX_SOFTWARE).
constexpr int kInternalError = 70;
}  // namespace

int main(int argc, char** argv) {
  // The machine is gone (terminal and line restored, CAT off sent) before a
  // message is written on the normal screen.
  try {
    if (const auto status = korvel::answer_host_command(argc, argv, stdout, stderr)) return *status;
    const std::string tail = korvel::typed_command_line_tail(argc - 1, argv + 1);
    // The journal is opened before the terminal and the port: a run that cannot keep it never
    // starts.
    std::unique_ptr<korvel::JournalSink> journal;
    const std::string journal_path = korvel::setting("journal");
    if (!journal_path.empty()) {
      std::string reason;
      journal = korvel::open_journal_file(journal_path, korvel::kJournalHeader, reason,
                                          korvel::kJournalHeaderWithoutRunId);
      if (!journal) {
        const std::string source = korvel::setting_from_environment("journal")
                                       ? korvel::setting_variable("journal")
                                       : korvel::setting_text("journal", journal_path);
        std::fprintf(stderr, "korvel: cannot open the journal %s (%s): %s\n", journal_path.c_str(),
                     source.c_str(), reason.c_str());
        return 1;
      }
    }
    // The lockout file too: a line that cannot be read stops the run here.
    std::unique_ptr<korvel::LockoutSink> lockout;
    const std::string lockout_path = korvel::setting("lockout");
    if (!lockout_path.empty()) {
      const std::string source = korvel::setting_text("lockout", lockout_path);
      std::string reason;
      lockout = korvel::open_lockout_file(lockout_path, reason);
      if (!lockout) {
        std::fprintf(stderr, "korvel: cannot read the lockout file %s (%s): %s\n",
                     lockout_path.c_str(), source.c_str(), reason.c_str());
        return 1;
      }
      korvel::LockoutList list;
      const std::string fault = list.parse(lockout->text());
      if (!fault.empty()) {
        std::fprintf(stderr, "korvel: lockout file %s (%s), %s\n", lockout_path.c_str(),
                     source.c_str(), fault.c_str());
        return 1;
      }
    }
    std::unique_ptr<korvel::JournalSink> publisher;
    if (const std::string url = korvel::setting("mqtt"); !url.empty()) {
      if (!korvel::start_publisher(url, publisher)) return 1;
    }
    auto machine =
        korvel::make_real_machine(std::move(journal), std::move(lockout), std::move(publisher));
    return korvel::run_program(*machine, tail);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvel: ended by an internal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "korvel: ended by an internal error\n");
  }
  return kInternalError;
}
