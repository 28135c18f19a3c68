// The one page korvel-report --serve serves, with its style and script: no
// outside assets, so it works on a network without the internet. Every text
// from a journal or a broker is put on the page as text (textContent), never
// as markup; the picture is an image, whose SVG runs no script.
#pragma once

#include <string_view>

namespace korvel {

extern const std::string_view kServePage;

}  // namespace korvel
