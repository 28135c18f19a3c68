// An SVG picture drawn into a PNG file by librsvg and cairo, in this process,
// so a user without an SVG viewer gets a picture.
#pragma once

#include <string>

namespace korvel {

/// Writes `svg` as a PNG of its own size to `path`. Returns "" or what went wrong.
std::string write_png(const std::string& svg, const std::string& path);

}  // namespace korvel
