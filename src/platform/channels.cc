/*
 * Opens, writes and closes numbered channels, keeping files in the shared channel table and
 * passing the serial channel's number to the serial code while that line is open. Printing calls
 * find the channel, have its LineWriter turn the request into bytes, and hand these to send, which
 * writes them through the machine. A failed check or machine call is raised as an error and the
 * operation is dropped.
 */
#include "platform/channels.h"

#include <string>
#include <type_traits>
#include <utility>

#include "platform/channel_state.h"
#include "platform/errors.h"
#include "platform/numbers.h"
#include "platform/pc.h"
#include "platform/printer.h"
#include "platform/serial_channel.h"

namespace korvel {
namespace {

bool valid_channel(int channel) {
  return channel >= kFirstChannel && channel <= kLastChannel;
}

/// Common checks of an open: a valid number that is free, and a name.
bool may_open(int channel, const std::string& name) {
  if (!valid_channel(channel)) {
    raise_error(kBadFileNameOrNumber);
    return false;
  }
  // The serial line counts as open too, so a file cannot take its number meanwhile.
  if (channel_open(channel)) {
    raise_error(kFileAlreadyOpen);
    return false;
  }
  if (name.empty()) {
    raise_error(kBadFileName);
    return false;
  }
  return true;
}

/// Opens a file through the machine as a channel for writing or for reading.
void open_file(int channel, const std::string& name, bool writing) {
  if (!may_open(channel, name)) return;
  int handle = 0;
  const int rc =
      writing ? machine().file_open_write(name, handle) : machine().file_open_read(name, handle);
  if (rc != 0) {
    raise_error(rc);
    return;
  }
  FileChannel ch;
  ch.handle = handle;
  ch.writing = writing;
  // Entered only after the machine has opened the file, so a failed open leaves the number free.
  file_channels()[channel] = ch;
}

FileChannel* writing_channel(int channel) {
  return file_channel(channel, true);
}

void send(int channel, const std::string& bytes) {
  FileChannel* ch = writing_channel(channel);
  if (!ch || bytes.empty()) return;
  if (int rc = machine().file_write(ch->handle, bytes)) {
    raise_error(rc);
    return;
  }
  // Advanced only after a successful write, so a failed one leaves the line position where it was.
  ch->line.advance(bytes);
}

}  // namespace

void open_write(int channel, const std::string& name) {
  open_file(channel, name, true);
}

void open_read(int channel, const std::string& name) {
  open_file(channel, name, false);
}

bool channel_open(int channel) {
  if (channel == kSerialChannel && serial_channel_open()) return true;
  return file_channels().count(channel) != 0;
}

void file_print(int channel, std::string_view text) {
  FileChannel* ch = writing_channel(channel);
  if (ch) send(channel, ch->line.item(text));
}
void file_print_number(int channel, float v) {
  file_print(channel, console_number(v));
}
void file_print_number(int channel, int16_t v) {
  file_print(channel, console_number(v));
}
void file_print_number(int channel, int32_t v) {
  file_print(channel, console_number(v));
}

void file_zone(int channel) {
  FileChannel* ch = writing_channel(channel);
  if (ch) send(channel, ch->line.zone());
}

void file_tab(int channel, int col) {
  FileChannel* ch = writing_channel(channel);
  if (!ch) return;
  if (col < 1) {
    raise_error(kIllegalFunctionCall);
    return;
  }
  send(channel, ch->line.tab(col));
}

void file_line_end(int channel) {
  FileChannel* ch = writing_channel(channel);
  if (ch) send(channel, ch->line.line_end());
}

// Joins the items with commas and puts text in quotes, so the texts a and b give "a","b" and a CR
// LF. The whole record goes out in one write.
void file_write_record(int channel, const std::vector<RecordItem>& items) {
  std::string record;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) record += ',';
    std::visit(
        [&record](const auto& v) {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
            record += '"' + v + '"';
          else
            record += write_form(v);
        },
        items[i]);
  }
  record += "\r\n";
  send(channel, record);
}

void close_channel(int channel) {
  if (channel == kSerialChannel && serial_channel_open()) {
    close_serial();
    return;
  }
  auto it = file_channels().find(channel);
  if (it == file_channels().end()) return;
  // Copied first, because erasing the entry destroys it.
  const int handle = it->second.handle;
  file_channels().erase(it);
  machine().file_close(handle);
}

void close_all() {
  // The table is emptied before the first close, so no number still refers to a file being closed.
  // The clear is needed because a moved-from map has unspecified contents.
  std::map<int, FileChannel> open = std::move(file_channels());
  file_channels().clear();
  for (const auto& [number, ch] : open) machine().file_close(ch.handle);
  close_serial();
  if (printout_under_way()) printer_end_job_quietly();
}

// Only forgets the channels: no file is closed through the machine here, unlike in close_all.
void reset_channels() {
  file_channels().clear();
  forget_serial();
  forget_printer();
}

}  // namespace korvel
