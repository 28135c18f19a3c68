// A line that is one byte stream both ways, the bytes unchanged: the common
// part of the tty and the raw TCP stream, which differ only in opening and
// closing.
#pragma once

#include <string>
#include <string_view>

#include "platform/linux/line/byte_stream.h"
#include "platform/linux/line/line.h"

namespace korvel {

class StreamLine : public Line {
 public:
  int poll_fd() const override { return stream_.poll_fd(); }
  bool handle_events(short revents) override { return stream_.handle_events(revents); }
  int write(std::string_view bytes) override { return stream_.write(bytes, kLineWriteTimeoutMs); }
  void seen_quiet(double ms) override { stream_.seen_quiet(ms); }
  long waiting() override {
    stream_.refresh();
    return static_cast<long>(stream_.received().size());
  }
  std::string take(std::size_t n) override {
    stream_.refresh();
    return stream_.take(n);
  }
  std::string loss_note() const override { return stream_.hang_up_note_given(); }

 protected:
  ByteStream stream_;
};

}  // namespace korvel
