/*
 * Answers a request for a clip by turning its URL into a name, the name into an open file, and the
 * Range header into a status of 200, 206 or 416. The model must know the name for the station
 * before anything is opened. The descriptor is closed here on each path until a response has taken
 * it over.
 */
#include "serve/clip_reply.h"

#include <unistd.h>

#include <optional>

#include "serve/byte_range.h"
#include "serve/clip_file.h"
#include "serve/http_reply.h"

namespace korvel {
namespace {

constexpr const char* kClipType = "audio/ogg; codecs=opus";

MHD_Result not_found(MHD_Connection* c) {
  return reply(c, MHD_HTTP_NOT_FOUND, "not found\n", "text/plain");
}

// Takes over `r`, adds the headers common to clip answers and drops this code's reference; the
// library holds its own while the response is queued. A null `r` gives MHD_NO, so callers may pass
// on a failed creation.
MHD_Result queue(MHD_Connection* c, unsigned status, MHD_Response* r) {
  if (r == nullptr) return MHD_NO;
  add_security_headers(r);
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, kClipType);
  MHD_add_response_header(r, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
  const MHD_Result queued = MHD_queue_response(c, status, r);
  MHD_destroy_response(r);
  return queued;
}

}  // namespace

MHD_Result reply_clip(MHD_Connection* c, LiveModel& model, std::string_view url,
                      const std::string& station, std::string_view range) {
  // Relies on the caller having matched the prefix: substr throws if the URL is shorter than it.
  const std::string_view name = url.substr(kClipsPath.size());
  const std::optional<std::string> folder = model.clip_folder(station, name);
  if (!folder) return not_found(c);
  const std::optional<OpenClip> clip = open_clip(*folder, name);
  if (!clip) return not_found(c);
  const ByteRange want = byte_range(range, clip->size);
  if (want.answer == ByteRange::Answer::unsatisfiable) {
    ::close(clip->fd);
    MHD_Response* r = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (r != nullptr) {
      const std::string whole = "bytes */" + std::to_string(clip->size);
      MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_RANGE, whole.c_str());
    }
    return queue(c, MHD_HTTP_RANGE_NOT_SATISFIABLE, r);
  }
  const bool part = want.answer == ByteRange::Answer::part;
  // A whole answer carries a zero length, so the file's size is used instead.
  const uint64_t first = part ? want.first : 0;
  const uint64_t length = part ? want.length : clip->size;
  // The library reads the file as the socket takes it and closes it when done.
  MHD_Response* r = MHD_create_response_from_fd_at_offset64(length, clip->fd, first);
  if (r == nullptr) {
    ::close(clip->fd);
    return MHD_NO;
  }
  if (part) {
    // The last position is inclusive: first 900 and length 100 of 1000 give "bytes 900-999/1000".
    // A part has at least one byte, so the subtraction cannot wrap.
    const std::string span = "bytes " + std::to_string(first) + "-" +
                             std::to_string(first + length - 1) + "/" + std::to_string(clip->size);
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_RANGE, span.c_str());
  }
  return queue(c, part ? MHD_HTTP_PARTIAL_CONTENT : MHD_HTTP_OK, r);
}

}  // namespace korvel
