// Ogg Opus made in memory for a live stream (libopusenc): each transmission
// is a logical stream of its own (its OpusHead first), one after another in
// one chained Ogg stream, as players and Icecast take it. Pages come out
// about every tenth of a second, so a listener hears a transmission soon
// after it began.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct OggOpusEnc;

namespace korvel {

inline constexpr int kStreamBitrate = 24000;  ///< bits a second: as the clips, clear speech

class OpusStream {
 public:
  /// Mono samples at `rate`.
  explicit OpusStream(int rate);
  ~OpusStream();
  OpusStream(const OpusStream&) = delete;
  OpusStream& operator=(const OpusStream&) = delete;

  /// Begins a transmission titled `title`: its headers go into `pages`.
  /// "" when begun, else why not.
  std::string begin(const std::string& title, std::string& pages);
  /// Encodes `samples` of the transmission under way; the pages made go into
  /// `pages`.
  std::string write(std::span<const std::int16_t> samples, std::string& pages);
  /// Ends the transmission under way: its last pages go into `pages`.
  std::string end(std::string& pages);
  /// A transmission is under way.
  bool begun() const { return enc_ != nullptr; }

 private:
  static int on_page(void* self, const unsigned char* data, int len);
  void take(std::string& pages);

  const int rate_;
  OggOpusEnc* enc_ = nullptr;
  bool written_ = false;  ///< the link under way has sound
  std::uint32_t serial_;  ///< of the next logical stream: each link its own
  std::string made_;      ///< pages made by the last call
};

}  // namespace korvel
