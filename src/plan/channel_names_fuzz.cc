// Feeds arbitrary bytes to the names file's reader. Whatever the file holds,
// the reader keeps a list within its bounds of names it can show (UTF-8, no
// control character, 24 characters at most) and a lookup finds one of them, or
// keeps nothing and names the bad line; anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "plan/channel_names.h"

namespace korvel {
namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "names invariant broken: %s\n", what);
  std::abort();
}

/// A name the reader may hand out.
bool showable(std::string_view name) {
  if (name.empty()) return false;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < name.size(); ++characters) {
    char32_t c = 0;
    const std::size_t n = utf8_sequence(name, at, c);
    if (n == 0 || c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    at += n;
  }
  return characters <= kLongestChannelName && name.front() != ' ' && name.back() != ' ';
}

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvel;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ChannelNames names;
  const std::string fault = names.parse(text);
  if (!fault.empty()) {
    check(fault.starts_with("line ") && fault.find(": ") != std::string::npos,
          "a fault names its line");
    check(names.size() == 0, "a bad file keeps nothing");
    check(names.name_of(145500).empty(), "a bad file names nothing");
    return 0;
  }
  check(names.size() <= kMostChannelNames, "the entries are bounded");
  // Frequencies across the band and its edges, each named by the file or by nothing.
  for (float khz = 50000; khz <= 1300000; khz += 12345.5f) {
    const std::string_view name = names.name_of(khz);
    check(name.empty() || showable(name), "a name the screen and the page can show");
  }
  for (const float khz : {50000.0f, 145500.0f, 1299999.0f, 1300000.0f}) {
    const std::string_view name = names.name_of(khz);
    check(name.empty() || showable(name), "a name at the band's edges");
  }
  return 0;
}
