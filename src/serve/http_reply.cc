/*
 * Builds library responses and queues them with a common set of headers. The reply functions
 * differ in who keeps the body alive: the library's copy, a shared pointer, or the caller for
 * good. All of them end in queue(), which adds the headers and gives up the response, so a header
 * of one reply's own must be added before that call. The policy text is shared by all threads
 * without a lock.
 */
#include "serve/http_reply.h"

namespace korvel {
namespace {

constexpr const char* kPolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; media-src 'self'";

/// The policy sent: kPolicy, with the stream's origin after media-src once it is known.
std::string& policy() {
  static std::string text = kPolicy;
  return text;
}

MHD_Result queue(MHD_Connection* c, unsigned status, MHD_Response* r, const char* type,
                 bool gzip = false) {
  // A response that could not be created ends here, so callers may pass the result of a create
  // call unchecked.
  if (r == nullptr) return MHD_NO;
  add_security_headers(r);
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  // Only labels the body, which must be compressed already.
  if (gzip) {
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
    MHD_add_response_header(r, MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING);
  }
  const MHD_Result queued = MHD_queue_response(c, status, r);
  // Drops our reference only; a queued response lives on in the library until it is sent.
  MHD_destroy_response(r);
  return queued;
}

}  // namespace

void allow_media_from(const std::string& origin) {
  // Appending works because media-src is the last directive of kPolicy. Built from kPolicy each
  // time, so a second call replaces the first origin.
  policy() = std::string(kPolicy) + " " + origin;
}

void add_security_headers(MHD_Response* r) {
  MHD_add_response_header(r, "Content-Security-Policy", policy().c_str());
  MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
}

MHD_Result reply(MHD_Connection* c, unsigned status, std::string_view body, const char* type) {
  return queue(c, status,
               MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                               MHD_RESPMEM_MUST_COPY),
               type);
}

MHD_Result reply_shared(MHD_Connection* c, std::shared_ptr<const std::string> body,
                        const char* type, bool gzip) {
  // A heap copy of the pointer keeps the string alive after this function returns; the free
  // callback deletes it when the library is finished with the response.
  auto* held = new std::shared_ptr<const std::string>(std::move(body));
  MHD_Response* r = MHD_create_response_from_buffer_with_free_callback_cls(
      (*held)->size(), const_cast<char*>((*held)->data()),
      [](void* cls) { delete static_cast<std::shared_ptr<const std::string>*>(cls); }, held);
  // Without a response the callback will never run, so the copy is freed here.
  if (r == nullptr) delete held;
  return queue(c, MHD_HTTP_OK, r, type, gzip);
}

MHD_Result reply_static(MHD_Connection* c, std::string_view body, const char* type, bool gzip) {
  return queue(c, MHD_HTTP_OK,
               MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                               MHD_RESPMEM_PERSISTENT),
               type, gzip);
}

MHD_Result reply_not_allowed(MHD_Connection* c, const char* allow, std::string_view body) {
  MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                    MHD_RESPMEM_PERSISTENT);
  if (r != nullptr) MHD_add_response_header(r, MHD_HTTP_HEADER_ALLOW, allow);
  return queue(c, MHD_HTTP_METHOD_NOT_ALLOWED, r, "text/plain");
}

}  // namespace korvel
