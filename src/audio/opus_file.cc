/*
 * Encodes samples through libopusenc into a newly created file whose descriptor stays with this
 * code. The library passes its output to write_cb, which records a write error in Out.
 * write_opus_file gathers the first reason for failure in `why`, then syncs, closes and, if there
 * is a reason, deletes the file.
 */
#include "audio/opus_file.h"

#include <fcntl.h>
#include <opusenc.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvel {
namespace {

constexpr opus_int32 kBitrate = 24000;  ///< clear speech in 3 KB a second

struct Out {
  int fd = -1;
  int error = 0;  ///< errno of the first failed write
};

// Loops because write may take only part of the bytes; a nonzero return tells the library that
// writing failed.
int write_cb(void* user, const unsigned char* ptr, opus_int32 len) {
  Out& out = *static_cast<Out*>(user);
  while (len > 0) {
    const ssize_t n = ::write(out.fd, ptr, static_cast<std::size_t>(len));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so it is reported as a full disk.
      out.error = n < 0 ? errno : ENOSPC;
      return 1;
    }
    ptr += n;
    len -= static_cast<opus_int32>(n);
  }
  return 0;
}

// Does nothing, since the descriptor must stay open for the fsync after the encoder is destroyed.
int close_cb(void*) {
  return 0;
}

}  // namespace

std::string write_opus_file(const std::string& path, std::span<const std::int16_t> samples,
                            int rate, const std::string& title) {
  Out out;
  // O_EXCL makes an existing file fail here, before the unlink below could remove it.
  out.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out.fd < 0) return std::strerror(errno);
  OggOpusComments* comments = ope_comments_create();
  ope_comments_add(comments, "TITLE", title.c_str());
  ope_comments_add(comments, "ENCODER", "korvel");
  const OpusEncCallbacks callbacks{write_cb, close_cb};
  int error = OPE_OK;
  OggOpusEnc* enc = ope_encoder_create_callbacks(&callbacks, &out, comments, rate, 1, 0, &error);
  ope_comments_destroy(comments);
  std::string why;
  if (enc == nullptr) {
    why = ope_strerror(error);
  } else {
    ope_encoder_ctl(enc, OPUS_SET_BITRATE(kBitrate));
    ope_encoder_ctl(enc, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    if (!samples.empty()) {
      error = ope_encoder_write(enc, samples.data(), static_cast<int>(samples.size()));
    }
    if (error == OPE_OK) error = ope_encoder_drain(enc);
    ope_encoder_destroy(enc);
    // The system's error says more than the library's general write failure, so it goes first.
    if (error != OPE_OK) why = out.error != 0 ? std::strerror(out.error) : ope_strerror(error);
  }
  if (why.empty() && ::fsync(out.fd) != 0) why = std::strerror(errno);
  if (::close(out.fd) != 0 && why.empty()) why = std::strerror(errno);
  if (!why.empty()) ::unlink(path.c_str());
  return why;
}

}  // namespace korvel
