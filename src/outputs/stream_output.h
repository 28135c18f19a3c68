// The stream setting's output: the receiver's sound, from the ring the audio
// setting fills, sent live to an Icecast server (libshout) as Ogg Opus while a
// channel is on air: from a hit's step to its dwell's end, or with the hold
// setting to the hold's end, and half a second more. Off air nothing is sent.
// Each transmission is a link of a chained Ogg stream (its OpusHead first).
//
// A thread of its own encodes and sends, never blocked by the server (what
// it has not read is queued, bounded); the scan only tells it the hits and
// holds. A server that is down or goes away is a note on row 24 and in the
// journal and is dialled again after 1 s, doubling to every 30 s; the sound
// of that time is not sent, and the end says on standard error how much.
#pragma once

#include <string>

#include "outputs/output.h"

namespace korvel {

/// Opens the stream setting's output (`value`: icecast://USER:PW@HOST[:PORT]/MOUNT);
/// false with the message, never the password, when the address is bad or
/// the audio setting is not set.
bool open_stream_output(const std::string& value, OpenOutput& out, std::string& message);

}  // namespace korvel
