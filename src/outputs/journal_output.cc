/*
 * Opens the journal file and pairs its sink with the form that matches what the file holds,
 * setting both in `out` only on success; on failure `message` says where the path was set.
 */
#include "outputs/journal_output.h"

#include <array>

#include "platform/linux/host/settings.h"
#include "platform/linux/real_journal.h"

namespace korvel {

bool open_journal_output(const std::string& path, OpenOutput& out, std::string& message) {
  std::string reason;
  // The forms' headers, oldest first: a journal begun in an older form is appended to in it.
  std::array<std::string_view, std::size(kJournalForms)> headers;
  // Kept in the order of kJournalForms, so that file->form, an index into these headers, also
  // picks the column count below.
  for (std::size_t i = 0; i < headers.size(); ++i) headers[i] = journal_header(kJournalForms[i]);
  std::optional<JournalFileOpened> file = open_journal_file(path, headers, reason);
  if (!file) {
    const std::string source = setting_from_environment("journal") ? setting_variable("journal")
                                                                   : setting_text("journal", path);
    message = "korvel: cannot open the journal " + path + " (" + source + "): " + reason;
    return false;
  }
  out.sink = std::move(file->sink);
  // JSON objects have no header to match, so the form's index counts for CSV only.
  out.form = file->json ? json_form(station_name()) : csv_form(kJournalForms[file->form]);
  return true;
}

}  // namespace korvel
