/*
 * Defines the columns of an entry line once and sends them through four callbacks, so the result
 * file and the printer get the same layout.
 */
#include "results/results_layout.h"

#include "log/freq_text.h"
#include "platform/channels.h"
#include "platform/console.h"
#include "platform/printer.h"

namespace korvel {

LineSink file_sink(int channel) {
  // The channel number is captured by value, so the sink stays usable after this call returns.
  return LineSink{
      [channel](std::string_view text) { file_print(channel, text); },
      [channel](int16_t v) { file_print_number(channel, v); },
      [channel](int col) { file_tab(channel, col); },
      [channel] { file_line_end(channel); },
  };
}

LineSink printer_sink() {
  return LineSink{
      [](std::string_view text) { lprint(text); },
      [](int16_t v) { lprint_number(v); },
      [](int col) { lprint_tab(col); },
      [] { lprint_line_end(); },
  };
}

void write_entry_line(const LineSink& sink, float& frequency, int16_t hits, int16_t smeter_min,
                      int16_t smeter_max, const std::string& first_heard,
                      const std::string& last_heard) {
  sink.print(freq_file_text(frequency));
  sink.tab(11);
  // The number form puts a blank before a non-negative value: 3 hits at tab 11 show their digit in
  // column 12.
  sink.print_number(hits);
  sink.tab(18);
  sink.print_number(smeter_min);
  sink.tab(23);
  sink.print_number(smeter_max);
  sink.tab(30);
  sink.print(first_heard);
  sink.print(" ");
  sink.print(last_heard);
  sink.line_end();
}

}  // namespace korvel
