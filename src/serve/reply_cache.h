// The bodies of /state.json and /picture.svg kept for the model's version
// they were made at, so that each is made (and gzipped, when a client off
// this machine asks) once per change however many pages ask: the picture
// takes milliseconds to draw. Bounded: a few dozen
// stations' bodies, and a name asked for that is longer than any station's
// is made afresh, not kept.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "serve/serve_model.h"

namespace korvel {

class ReplyCache {
 public:
  enum class Kind { state, picture };
  explicit ReplyCache(LiveModel& model) : model_(model) {}

  /// The body of `kind` for the station `wanted`, as the model is now;
  /// gzipped when `gzip` (empty should zlib fail: then send it plain).
  std::shared_ptr<const std::string> body(Kind kind, const std::string& wanted, bool gzip = false);

 private:
  struct Entry {
    uint64_t version = 0;
    std::shared_ptr<const std::string> body;
    std::shared_ptr<const std::string> gzip;  ///< made at the first ask for it
  };
  LiveModel& model_;
  std::mutex mutex_;
  std::map<std::pair<Kind, std::string>, Entry> entries_;
};

}  // namespace korvel
