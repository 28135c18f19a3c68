#include "audio/opus_stream.h"

#include <opusenc.h>

#include <random>
#include <vector>

namespace korvel {
namespace {

constexpr opus_int32 kMuxingDelay = 4800;   ///< a page at least every 0.1 s (48 kHz samples)
constexpr opus_int32 kDecisionDelay = 960;  ///< frames chosen 20 ms ahead, not 2 s: live

int close_cb(void*) {
  return 0;
}

}  // namespace

OpusStream::OpusStream(int rate) : rate_(rate), serial_(std::random_device{}()) {}

OpusStream::~OpusStream() {
  if (enc_ != nullptr) ope_encoder_destroy(enc_);
}

int OpusStream::on_page(void* self, const unsigned char* data, int len) {
  static_cast<OpusStream*>(self)->made_.append(reinterpret_cast<const char*>(data),
                                               static_cast<std::size_t>(len));
  return 0;
}

void OpusStream::take(std::string& pages) {
  pages.append(made_);
  made_.clear();
}

std::string OpusStream::begin(const std::string& title, std::string& pages) {
  if (enc_ != nullptr) end(pages);
  OggOpusComments* comments = ope_comments_create();
  ope_comments_add(comments, "TITLE", title.c_str());
  ope_comments_add(comments, "ENCODER", "korvel");
  const OpusEncCallbacks callbacks{on_page, close_cb};
  int error = OPE_OK;
  enc_ = ope_encoder_create_callbacks(&callbacks, this, comments, rate_, 1, 0, &error);
  ope_comments_destroy(comments);
  if (enc_ == nullptr) return ope_strerror(error);
  ope_encoder_ctl(enc_, OPUS_SET_BITRATE(kStreamBitrate));
  ope_encoder_ctl(enc_, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
  ope_encoder_ctl(enc_, OPE_SET_MUXING_DELAY(kMuxingDelay));
  ope_encoder_ctl(enc_, OPE_SET_DECISION_DELAY(kDecisionDelay));
  ope_encoder_ctl(enc_, OPE_SET_SERIALNO(static_cast<opus_int32>(serial_++)));
  written_ = false;
  error = ope_encoder_flush_header(enc_);
  take(pages);
  return error == OPE_OK ? "" : ope_strerror(error);
}

std::string OpusStream::write(std::span<const std::int16_t> samples, std::string& pages) {
  if (enc_ == nullptr || samples.empty()) return "";
  const int error = ope_encoder_write(enc_, samples.data(), static_cast<int>(samples.size()));
  written_ = true;
  take(pages);
  return error == OPE_OK ? "" : ope_strerror(error);
}

std::string OpusStream::end(std::string& pages) {
  if (enc_ == nullptr) return "";
  if (!written_) {
    // libopusenc cannot drain a stream without sound: a link ended at once gets 20 ms of silence.
    const std::vector<std::int16_t> frame(static_cast<std::size_t>(rate_ / 50));
    ope_encoder_write(enc_, frame.data(), static_cast<int>(frame.size()));
  }
  const int error = ope_encoder_drain(enc_);
  take(pages);
  ope_encoder_destroy(enc_);
  enc_ = nullptr;
  return error == OPE_OK ? "" : ope_strerror(error);
}

}  // namespace korvel
