// The replies of korvel-report --serve, each with the headers that keep the
// page to itself: a Content-Security-Policy, no sniffing, no caching.
#pragma once

#include <microhttpd.h>

#include <memory>
#include <string>
#include <string_view>

namespace korvel {

void add_security_headers(MHD_Response* r);

/// Lets the page play media from `origin` too (the live stream's server), beside
/// its own clips; called once before the server's threads start.
void allow_media_from(const std::string& origin);

/// Queues `body` as `type` with `status` on `c`; the library copies the body.
MHD_Result reply(MHD_Connection* c, unsigned status, std::string_view body, const char* type);

/// A 200 reply of a shared body (kept until the library has sent it): not
/// copied; `gzip` when the body is gzipped.
MHD_Result reply_shared(MHD_Connection* c, std::shared_ptr<const std::string> body,
                        const char* type, bool gzip);

/// A reply of a static text (the page): not copied.
MHD_Result reply_static(MHD_Connection* c, std::string_view body, const char* type,
                        bool gzip = false);

/// A 405 of a static text that names the methods `allow`s.
MHD_Result reply_not_allowed(MHD_Connection* c, const char* allow, std::string_view body);

}  // namespace korvel
