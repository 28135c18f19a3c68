/*
 * Turns items, zones, tabs and line ends into bytes through one shared LineWriter and passes them
 * to the machine in send(). The column count advances only after a write that returned 0. Ending a
 * job clears the line state and the job flag together.
 */
#include "platform/printer.h"

#include <string>

#include "platform/errors.h"
#include "platform/line_writer.h"
#include "platform/numbers.h"
#include "platform/pc.h"

namespace korvel {
namespace {

constexpr int kPrinterWidth = 80;

LineWriter printer_line{kPrinterWidth};
bool job_started = false;

void send(const std::string& bytes) {
  if (bytes.empty()) return;
  // Set before the write, so a job whose first write fails still counts as under way.
  job_started = true;
  if (int rc = machine().printer_write(bytes)) {
    raise_error(rc);
    return;
  }
  printer_line.advance(bytes);
}

}  // namespace

bool printout_under_way() {
  return job_started;
}

void forget_printer() {
  printer_line.reset();
  job_started = false;
}

void lprint(std::string_view text) {
  send(printer_line.item(text));
}
void lprint_number(float v) {
  send(printer_line.item(console_number(v)));
}
void lprint_number(int16_t v) {
  send(printer_line.item(console_number(v)));
}
void lprint_number(int32_t v) {
  send(printer_line.item(console_number(v)));
}
void lprint_zone() {
  send(printer_line.zone());
}
void lprint_tab(int col) {
  if (col < 1 || col > kPrinterWidth) {
    raise_error(kIllegalFunctionCall);
    return;
  }
  send(printer_line.tab(col));
}
void lprint_line_end() {
  send(printer_line.line_end());
}

void printer_end_job() {
  const int rc = machine().printer_end_job();
  // State is cleared before any error is raised, so a failed end leaves no job under way.
  forget_printer();
  if (rc != 0) raise_error(rc);
}

void printer_end_job_quietly() {
  if (!printout_under_way()) return;
  machine().printer_end_job();
  forget_printer();
}

}  // namespace korvel
