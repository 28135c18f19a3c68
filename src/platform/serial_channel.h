// The serial port as channel 1: opened by its settings text, written a whole
// command at a time, read by counts of bytes. Every failure goes through
// raise_error() and the failed operation has no further effect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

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
/// Bytes for the serial port should the program end without reaching its own
/// end (an unexpected exception, a signal that kills at once): CAT off while
/// CAT is on. "" for none; closing the port forgets them.
void set_serial_farewell(std::string_view bytes);
/// Writes the farewell now, once; errors are not raised.
void say_serial_farewell();

// A network line that hangs up with reconnection asked for (machine.h).
/// True when the open line has gone away and may be dialled again.
bool serial_line_lost();
/// Seconds a lost line may be dialled again before the program gives up (0: never).
double serial_reconnect_limit();
/// Dials the lost line again; true when it is back.
bool redial_serial();
/// Stops dialling: the line stays hung up and its next write fails as a hang-up's does.
void give_up_serial();
/// The radio answered on a line dialled again: its loss is made good.
void serial_back();

// For closing and forgetting every channel (channels.cc).
bool serial_channel_open();
/// Closes the serial port through the machine when it is open.
void close_serial();
void forget_serial();

}  // namespace korvel
