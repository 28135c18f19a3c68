// What the saved text table and the printout share: the column heading, the
// layout of one entry line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvel {

inline constexpr std::string_view kResultsHeading = "Freq.      Hits  .S-Meter.   Time Range ";

/// Where a table line goes: the result file on channel 2 or the printer.
struct LineSink {
  std::function<void(std::string_view)> print;
  std::function<void(int16_t)> print_number;  ///< console number form
  std::function<void(int)> tab;
  std::function<void()> line_end;
};

LineSink file_sink(int channel);
LineSink printer_sink();

/// One entry: file form of the frequency from column 1, hits from 11, readings
/// from 18 and 23, first and last heard from 30; then the line end.
void write_entry_line(const LineSink& sink, float& frequency, int16_t hits, int16_t smeter_min,
                      int16_t smeter_max, const std::string& first_heard,
                      const std::string& last_heard);

}  // namespace korvel
