#include "outputs/journal_output.h"

#include "platform/linux/host/settings.h"
#include "platform/linux/real_journal.h"

namespace korvel {

bool open_journal_output(const std::string& path, OpenOutput& out, std::string& message) {
  std::string reason;
  std::optional<JournalFileOpened> file =
      open_journal_file(path, kJournalHeader, reason, kJournalHeaderWithoutRunId);
  if (!file) {
    const std::string source = setting_from_environment("journal") ? setting_variable("journal")
                                                                   : setting_text("journal", path);
    message = "korvel: cannot open the journal " + path + " (" + source + "): " + reason;
    return false;
  }
  out.sink = std::move(file->sink);
  out.form = file->json ? json_form(station_name()) : csv_form(!file->without_run_ids);
  return true;
}

}  // namespace korvel
