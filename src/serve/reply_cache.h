// The bodies of /state.json and /picture.svg kept for the model's version
// they were made at, so that each is made once per change however many pages
// ask (the picture takes milliseconds to draw). Bounded: a few dozen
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

  /// The body of `kind` for the station `wanted`, as the model is now.
  std::shared_ptr<const std::string> body(Kind kind, const std::string& wanted);

 private:
  struct Entry {
    uint64_t version;
    std::shared_ptr<const std::string> body;
  };
  LiveModel& model_;
  std::mutex mutex_;
  std::map<std::pair<Kind, std::string>, Entry> entries_;
};

}  // namespace korvel
