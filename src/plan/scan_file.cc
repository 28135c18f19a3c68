// The scan-file loader: mode line, delay line, then one frequency in MHz per
// line, at most 1000 of them; sorted ascending and turned into kHz.
//
// Every read runs under the loader's record-and-resume handler, so a failed
// read only shows in last_error. Any fault in the file ends the program with a
// one-line message and CAT off; the frequency table is written only at entries
// 1..1000.
#include "plan/scan_file.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/scope_exit.h"
#include "control/cat_switch.h"
#include "control/error_handlers.h"
#include "platform/channels.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/file_input.h"
#include "platform/numbers.h"
#include "radio/cat.h"

namespace korvel {
namespace {

inline constexpr float kMaxFrequencies = 1000;

/// The last load stopped at the thousandth frequency with more of the file to read.
bool list_cut = false;

/// Ends the program after a fault's message: CAT off, every channel closed.
[[noreturn]] void stop_program() {
  send_cat_off();
  close_all();
  throw ProgramEnd{kEndedOnError};
}

/// A fault's one-line message on the row below the cursor, then the end.
[[noreturn]] void fault(const std::string& message, const std::string& name = "") {
  print_line();
  print(message);
  if (!name.empty()) print(name);
  print_line();
  stop_program();
}

bool known_mode(const std::string& mode_text) {
  return mode_text == "FM" || mode_text == "FMN" || mode_text == "USB" || mode_text == "LSB";
}

/// Reads the frequency fields into F(1..count) in MHz, showing each on row 8.
void read_frequencies(FrequencyTable& F, float& count) {
  std::string field_text;  // a failed read leaves the previous text in place
  count = 0;
  for (;;) {
    count = count + 1;
    if (count > kMaxFrequencies) {
      close_channel(kReadChannel);
      count = kMaxFrequencies;
      list_cut = true;
      return;
    }
    input_text_field(kReadChannel, field_text);
    if (field_text.empty()) {
      count = count - 1;
      return;
    }
    float& entry = F[static_cast<int>(count)];
    store_single(entry, text_number(field_text));
    if (last_error > 0 || entry > 1300 || entry < 50) {
      print_line();
      print("- error reading No.");
      print_number(count);
      print(" ,value of:");
      print(field_text);
      print_line();
      stop_program();
    }
    locate(8, 1);
    print("- entering: ");
    print_number(count);
    print("  ");
    print_number(entry);
    print("     ");
    if (end_of_file(kReadChannel)) return;
  }
}

/// Selection sort that never exchanges equal values; each entry becomes kHz once
/// it holds the smallest of the rest.
void sort_to_khz(FrequencyTable& F, float count) {
  const int n = static_cast<int>(count);
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      if (F[i] > F[j]) std::swap(F[i], F[j]);
    }
    F[i] = F[i] * 1000.0f;
  }
}

}  // namespace

void load_scan_file(std::string& mode_text, const std::string& file_name, FrequencyTable& F,
                    float& count, float& delay) {
  last_error = 0;
  list_cut = false;
  install_load_scan_file_handler();

  open_read(kReadChannel, host_file_name(file_name));
  if (last_error > 0) {
    close_channel(kReadChannel);
    fault("- error opening file ", utf8_to_cp437(file_name));
  }

  input_text_field(kReadChannel, mode_text);
  mode_text = upper_case(mode_text);
  if (last_error > 0 || !known_mode(mode_text)) {
    close_channel(kReadChannel);
    fault("- error reading mode (should be FM, FMN, USB, or LSB)");
  }

  input_number_field(kReadChannel, delay);
  if (last_error > 0) fault("- error reading scan delay rate");

  locate(6, 1);
  print("loading file ");
  print(utf8_to_cp437(file_name));
  print_line();
  print("- mode is ");
  print(mode_text);

  read_frequencies(F, count);
  if (channel_open(kReadChannel)) close_channel(kReadChannel);
  sort_to_khz(F, count);
}

long scan_file_frequencies_left_out(const std::string& file_name) {
  if (!list_cut) return 0;
  // Read with the loader's own fields, after the run: the load itself never reads past 1000.
  const auto error_before = last_error;
  const ScopeExit restore([error_before] { last_error = error_before; });
  last_error = 0;
  install_load_scan_file_handler();
  open_read(kReadChannel, host_file_name(file_name));
  if (last_error > 0) {
    close_channel(kReadChannel);
    return 0;
  }
  std::string mode_text;
  float delay = 0;
  input_text_field(kReadChannel, mode_text);
  input_number_field(kReadChannel, delay);
  std::string field_text;
  long left_out = -static_cast<long>(kMaxFrequencies);
  while (left_out < kMostLeftOutCounted && !end_of_file(kReadChannel) && last_error == 0) {
    field_text.clear();
    input_text_field(kReadChannel, field_text);
    if (field_text.empty()) break;
    ++left_out;
  }
  close_channel(kReadChannel);
  return std::max(left_out, 0L);
}

}  // namespace korvel
