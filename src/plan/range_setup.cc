// The range dialog: the operator types start, stop, step, delay and mode; the
// table is filled from start to stop at the step.
//
// Each question loops on itself until its answer is accepted. Conversions go
// through store_single, so a number a single cannot hold is recorded in
// last_error by the dialog's record-and-resume handler and the question is
// asked again. ESC (enabled by the caller) ends the program at the first
// statement boundary after an answer's Enter, before the answer is used.
#include "plan/range_setup.h"

#include <string>
#include <utility>

#include "control/error_handlers.h"
#include "platform/console.h"
#include "platform/console_input.h"
#include "platform/errors.h"
#include "platform/keyboard.h"
#include "platform/numbers.h"

namespace korvel {
namespace {

/// Clears a question's row.
const std::string kBlankLine(71, ' ');

/// Reads one answer; the input line serves a trapped ESC right after Enter,
/// before the answer is looked at.
void ask(std::string_view prompt, std::string& answer) {
  input_line(prompt, true, answer);
}

/// Blanks a question's row (and ends the line), then asks the question on it.
void ask_on_cleared_row(int row, std::string_view prompt, std::string& answer) {
  locate(row, 1);
  print(kBlankLine);
  print_line();
  locate(row, 1);
  ask(prompt, answer);
}

/// text_number of an answer stored as a single; false when it did not fit.
bool convert(const std::string& answer, float& target) {
  store_single(target, text_number(answer));
  return last_error == 0;
}

/// The smallest whole step that the dialog accepts: span / 2000 cut to whole kHz
/// and at least 1, raised until the range fits the table's 2001 entries.
float minimum_step(float range_start, float range_stop) {
  const float span = range_stop - range_start;
  float minimum = static_cast<float>(floor_of(span / 2000.0f));
  if (minimum < 1) minimum = 1;
  while (floor_of(span / minimum) + 1 > kTableLast) minimum = minimum + 1;
  return minimum;
}

/// Steps 3 and 4: a frequency in MHz, 50 to 1300 inclusive, returned in kHz.
/// False when the answer is empty, does not fit a single or is out of range.
bool frequency_answer(const std::string& answer, float& khz) {
  if (answer.empty()) return false;
  if (!convert(answer, khz)) return false;
  if (khz < 50 || khz > 1300) return false;
  khz = khz * 1000.0f;
  return true;
}

void ask_start(float& range_start) {
  std::string answer;
  for (;;) {
    last_error = 0;
    locate(3, 2);
    print("*** SCAN RANGE SETUP ***");
    print_line();
    locate(4, 1);
    print("(enter ESC return to quit)");
    locate(7, 1);
    print("ENTER:");
    print_line();
    print(kBlankLine);
    print_line();
    locate(8, 1);
    ask("- Start Frequency(MHz)", answer);
    if (frequency_answer(answer, range_start)) return;
  }
}

void ask_stop(float& range_stop) {
  std::string answer;
  for (;;) {
    last_error = 0;
    ask_on_cleared_row(9, "- Stop Frequency(MHz)", answer);
    if (frequency_answer(answer, range_stop)) return;
  }
}

void ask_step(float range_stop, float minimum, float& step) {
  std::string answer;
  for (;;) {
    last_error = 0;
    // Cleared where the cursor stands, as the stop answer left it.
    print(kBlankLine);
    print_line();
    locate(10, 1);
    print("- Step Size Frequency(KHz, minimum");
    print_number(minimum);
    print("Khz)");
    ask("", answer);
    store_single(step, text_number(answer));
    if (step < 1 || step < minimum || !(step < range_stop)) {
      step = minimum;
      locate(10, 43);
      print_number(step);
      print("         ");
    }
    if (last_error != 0) continue;
    step = static_cast<float>(floor_of(step));
    return;
  }
}

void ask_delay(float& delay) {
  std::string answer;
  for (;;) {
    last_error = 0;
    ask_on_cleared_row(11, "- Scan Delay Rate(Milliseconds, minimum 100)", answer);
    if (text_number(answer) < 100.0) {
      answer = "100";
      locate(11, 47);
      print("100         ");
      print_line();
    }
    // A delay a single cannot hold is asked again rather than left unset.
    store_single(delay, text_number(answer));
    if (last_error != 0) continue;
    return;
  }
}

/// Step 9: false when a recorded error sends the dialog back to the start.
bool ask_mode(std::string& mode_text) {
  for (;;) {
    last_error = 0;
    locate(12, 1);
    print(kBlankLine);
    locate(12, 1);
    ask("- Mode Letter: L or U(LSB or USB), F(FM), N(FMN)", mode_text);
    mode_text = upper_case(mode_text);
    if (mode_text == "F" || mode_text == "N" || mode_text == "L" || mode_text == "U") break;
  }
  if (last_error != 0) return false;
  if (mode_text == "F") mode_text = "FM";
  if (mode_text == "U") mode_text = "USB";
  if (mode_text == "L") mode_text = "LSB";
  if (mode_text == "N") mode_text = "FMN";
  return true;
}

/// The table from start to stop: F(k) = start plus k - 1 steps summed as singles,
/// exactly range_count entries, each shown on row 18.
void fill_table(float range_start, float range_stop, float step, FrequencyTable& F) {
  float n = 0;
  locate(14, 1);
  print("* DEFINING SCAN FREQ.S *");
  print_line();
  print("  Step No.   Freq.");
  print_line();
  const float count = range_count(range_start, range_stop, step);
  float f = range_start;
  while (n < count) {
    boundary();  // ESC during the fill ends the program before the next entry
    n = n + 1;
    F[static_cast<int>(n)] = f;
    locate(18, 2);
    print_number(n);
    print_line();
    locate(18, 13);
    print_number(f);
    print_line();
    f = f + step;
  }
}

}  // namespace

float range_count(float range_start, float range_stop, float step) {
  // The fill's own single-precision walk, so the count is what it writes; never
  // more than the table's last entry.
  float n = 0;
  for (float f = range_start; n < kTableLast && f <= range_stop; f = f + step) n = n + 1;
  return n;
}

void range_setup(std::string& mode_text, float& range_start, float& range_stop, float& step,
                 float& delay, FrequencyTable& F) {
  last_error = 0;
  install_range_setup_handler();
  locate(24, 28);
  color(0, 7);
  print("For Help Run:  'korvel ?'");
  color(7, 0);
  do {
    ask_start(range_start);
    ask_stop(range_stop);
    if (range_start > range_stop) std::swap(range_start, range_stop);
    ask_step(range_stop, minimum_step(range_start, range_stop), step);
    ask_delay(delay);
  } while (!ask_mode(mode_text));
  fill_table(range_start, range_stop, step, F);
}

}  // namespace korvel
