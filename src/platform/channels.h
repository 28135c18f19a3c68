// Numbered channels: 1 the serial port, 2 a result file being written, 8 the
// scan file being read; and the printer LPT1.
//
// Files and the printer take items like the console: text items, number items
// in the console number form, print zones of 14 columns, tab to a column, and
// a line end of CR LF, each with its own column counter. Every failure goes
// through raise_error() and the failed operation has no further effect.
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

// --- serial port (channel 1)
/// Opens "COM1:4800,N,8,2,CS,DS,CD" or "COM2:..." as channel 1. A channel
/// already open raises 55; a settings text the platform refuses raises 64.
void open_serial(std::string_view settings);
/// Writes the bytes unchanged in one write, with a single CR when line_end.
void serial_print(std::string_view bytes, bool line_end);
/// Received bytes waiting (0 when the channel is not open).
int32_t serial_bytes_waiting();
/// Reads n bytes, waiting while more keep arriving; a line that falls silent
/// for half a second ends the read with what has arrived.
std::string serial_read(int n);

// --- files
/// Opens a file for writing (created, or emptied) as channel 2.
void open_write(int channel, const std::string& name);
/// Opens a file for reading as channel 8.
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

/// Reads one input field as text (see the input-field rules). At the end of the
/// file raises 62 and leaves the target unchanged.
void input_text_field(int channel, std::string& target);
/// Reads one input field as a number, stored as a single; not a number gives 0.
void input_number_field(int channel, float& target);
/// True when nothing remains to be read on the channel.
bool end_of_file(int channel);

void close_channel(int channel);
/// Closes every channel: files, the serial port, and ends a printout.
void close_all();

// --- printer LPT1
void lprint(std::string_view text);
void lprint_number(float v);
void lprint_number(int16_t v);
void lprint_number(int32_t v);
void lprint_zone();
void lprint_tab(int col);
void lprint_line_end();
/// Ends a printout job (a spooler pipe prints it).
void printer_end_job();

/// Forgets every channel without touching the machine (tests; program start).
void reset_channels();

}  // namespace korvel
