#include "report/report_errors.h"

#include <exception>
#include <string>

#include "platform/errors.h"

namespace korvel {

int report_guarded(const std::function<int()>& body, std::FILE* err) {
  try {
    return body();
  } catch (const ProgramEnd&) {
    // The program's routines end on an error of theirs: name it as the screen would.
    const int code = ending_error().code;
    std::fprintf(err, "korvel-report: %s (error %d) while rebuilding the log\n",
                 error_message(code).c_str(), code);
  } catch (const std::exception& e) {
    std::fprintf(err, "korvel-report: %s\n", e.what());
  } catch (...) {
    std::fprintf(err, "korvel-report: an unexpected error ended the report\n");
  }
  return 1;
}

}  // namespace korvel
