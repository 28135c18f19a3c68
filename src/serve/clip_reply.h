// GET (and HEAD) /clips/NAME?station=STATION: a clip's file, as a phone's
// player wants it: audio/ogg, ranges of bytes (206 with Content-Range, 416
// past the end), sent by the library from the file without a copy and
// without holding up its loop. NAME must be one that a kept clip of STATION
// names (LiveModel::clip_folder): no request path is ever joined to a folder.
// Anything else is 404.
#pragma once

#include <microhttpd.h>

#include <string>
#include <string_view>

#include "serve/serve_model.h"

namespace korvel {

/// The prefix of a clip's URL path.
inline constexpr std::string_view kClipsPath = "/clips/";

/// Answers `url` (beginning with kClipsPath) for `station` with the Range header `range`.
MHD_Result reply_clip(MHD_Connection* c, LiveModel& model, std::string_view url,
                      const std::string& station, std::string_view range);

}  // namespace korvel
