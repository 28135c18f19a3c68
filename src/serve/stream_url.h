// The live stream's address as a listener opens it (korvel-report --serve
// --stream-url http://HOST[:PORT]/MOUNT): the page shows it and plays it, so
// it may carry no login. The source's password stays on korvel's side.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

struct StreamUrl {
  std::string url;     ///< as given: http(s)://HOST[:PORT]/MOUNT
  std::string origin;  ///< http(s)://HOST[:PORT], which the page's policy lets media come from
};

/// The listener's address in `text`, or nothing with what is wrong in
/// `problem` (which never repeats the text: it may hold a password).
std::optional<StreamUrl> parse_stream_url(std::string_view text, std::string& problem);

}  // namespace korvel
