// Numbered channels: 1 the serial port (serial_channel.h), 2 a result file
// being written, 8 the scan file being read (its input fields: file_input.h).
// The printer LPT1 has no number (printer.h).
//
// Files take items like the console: text items, number items in the console
// number form, print zones of 14 columns, tab to a column, and a line end of
// CR LF, with the file's own column counter. Every failure goes through
// raise_error() and the failed operation has no further effect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvel {

inline constexpr int kSerialChannel = 1;
inline constexpr int kWriteChannel = 2;
inline constexpr int kReadChannel = 8;

/// Opens a file for writing (created, or emptied) as `channel`, any free number
/// 1..255 (the program writes on 2). A number out of range raises 52, one in
/// use 55, an empty name 64; a file the disk will not open, the disk's code.
void open_write(int channel, const std::string& name);
/// Opens a file for reading as `channel`, with the checks of open_write (the
/// program reads on 8).
void open_read(int channel, const std::string& name);
bool channel_open(int channel);

void file_print(int channel, std::string_view text);
void file_print_number(int channel, float v);
void file_print_number(int channel, int16_t v);
void file_print_number(int channel, int32_t v);
void file_zone(int channel);
void file_tab(int channel, int col);
void file_line_end(int channel);

/// One item of a write-form record.
using RecordItem = std::variant<std::string, float, int16_t, int32_t>;
/// Items separated by ",", texts in double quotes, numbers in the write form; CR LF.
void file_write_record(int channel, const std::vector<RecordItem>& items);

void close_channel(int channel);
/// Closes every channel: files, the serial port, and ends a printout.
void close_all();

/// Forgets every channel without touching the machine (tests; program start).
void reset_channels();

}  // namespace korvel
