// Input fields read from a file channel.
//
// The file is fetched in chunks into the channel's lookahead, never whole: a
// channel may be endless. A line ends with CR LF, a CR alone, or an LF alone
// (as Linux editors write it); outside double quotes each ends a field.
#include "platform/file_input.h"

#include <string>

#include "base/trim.h"
#include "platform/channel_state.h"
#include "platform/errors.h"
#include "platform/number_scan.h"
#include "platform/numbers.h"
#include "platform/pc.h"

namespace korvel {
namespace {

/// The longest field text; a longer field is Out of string space.
constexpr std::size_t kLongestField = 32767;
constexpr int kEnd = -1;

bool is_line_end(int c) {
  return c == '\r' || c == '\n';
}

/// Takes the bytes of one field from a channel. After an error (a failed disk
/// read, a field too long) it reports the end, and `failed` stops the field.
class FieldReader {
 public:
  explicit FieldReader(FileChannel& ch) : ch_(ch) {}

  int peek() {
    if (failed) return kEnd;
    if (ch_.pos >= ch_.ahead.size() && !fetch()) return kEnd;
    return static_cast<unsigned char>(ch_.ahead[ch_.pos]);
  }
  void take() { ++ch_.pos; }

  /// Takes a byte into the field text.
  void keep(std::string& text) {
    text += ch_.ahead[ch_.pos++];
    if (text.size() > kLongestField) fail(kOutOfStringSpace);
  }
  /// Takes a byte that is not part of the text (blanks, what follows a quote).
  void drop() {
    ++ch_.pos;
    if (++dropped_ > kLongestField) fail(kOutOfStringSpace);
  }

  /// Leading blanks.
  void skip_blanks() {
    for (int c = peek(); c == ' '; c = peek()) drop();
  }
  /// The CR or LF that ends a line; a CR takes the LF behind it along.
  void take_line_end() {
    const int c = peek();
    take();
    if (c == '\r' && peek() == '\n') take();
  }
  /// A "," or a line end that closes the field, when one comes next.
  void take_separator() {
    int c = peek();
    if (c == ',')
      take();
    else if (is_line_end(c))
      take_line_end();
  }

  bool failed = false;

 private:
  bool fetch() {
    ch_.ahead.clear();
    ch_.pos = 0;
    if (ch_.disk_at_end) return false;
    if (int rc = machine().file_read(ch_.handle, kReadChunk, ch_.ahead)) {
      ch_.ahead.clear();
      fail(rc);
      return false;
    }
    if (ch_.ahead.empty()) {
      ch_.disk_at_end = true;
      return false;
    }
    return true;
  }
  void fail(int code) {
    failed = true;
    raise_error(code);
  }

  FileChannel& ch_;
  std::size_t dropped_ = 0;
};

FileChannel* reading_channel(int channel) {
  return file_channel(channel, false);
}

/// Finds the channel of a field read; false after raising the error of a
/// channel not open for reading or of a read that starts at the end.
bool start_field(int channel, FileChannel*& ch) {
  ch = reading_channel(channel);
  if (!ch) return false;
  FieldReader probe(*ch);
  if (probe.peek() == kEnd) {
    if (!probe.failed) raise_error(kInputPastEnd);
    return false;
  }
  return true;
}

}  // namespace

void input_text_field(int channel, std::string& target) {
  FileChannel* ch;
  if (!start_field(channel, ch)) return;
  FieldReader in(*ch);
  std::string text;
  in.skip_blanks();
  if (in.peek() == '"') {
    // A quoted field runs to the closing quote, commas and line ends included;
    // whatever follows the closing quote up to the "," or line end is dropped.
    in.take();
    for (int c = in.peek(); c != kEnd && c != '"'; c = in.peek()) in.keep(text);
    if (in.peek() == '"') in.take();
    for (int c = in.peek(); c != kEnd && c != ',' && !is_line_end(c); c = in.peek()) in.drop();
  } else {
    for (int c = in.peek(); c != kEnd && c != ',' && !is_line_end(c); c = in.peek()) in.keep(text);
    text = std::string(trim_end(text));
  }
  in.take_separator();
  if (in.failed) return;
  target = text;
}

void input_number_field(int channel, float& target) {
  FileChannel* ch;
  if (!start_field(channel, ch)) return;
  FieldReader in(*ch);
  std::string text;
  in.skip_blanks();
  for (int c = in.peek(); c != kEnd && c != ' ' && c != ',' && !is_line_end(c); c = in.peek()) {
    in.keep(text);
  }
  // Blanks behind the number belong to it: a "," or line end after them still
  // closes this field, so "100 " and "100" read alike; anything else is the
  // start of the next field.
  in.skip_blanks();
  in.take_separator();
  if (in.failed) return;
  double value;
  if (!scan_number(text, value)) {
    raise_error(kOverflow);
    return;
  }
  store_single(target, value);
}

bool end_of_file(int channel) {
  FileChannel* ch = reading_channel(channel);
  if (!ch) return true;
  FieldReader probe(*ch);
  return probe.peek() == kEnd;
}

}  // namespace korvel
