#include "serve/reply_cache.h"

namespace korvel {
namespace {

constexpr std::size_t kEntries = 64;       ///< then all are dropped and made again
constexpr std::size_t kLongestName = 256;  ///< a station's name is a file name or a call sign

}  // namespace

std::shared_ptr<const std::string> ReplyCache::body(Kind kind, const std::string& wanted) {
  // The version before the body is made: a change meanwhile makes the next ask make it again.
  const uint64_t version = model_.version();
  const bool kept = wanted.size() <= kLongestName;
  if (kept) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find({kind, wanted});
    if (it != entries_.end() && it->second.version == version) return it->second.body;
  }
  // Made outside the lock: a picture being drawn holds up no other reply.
  auto made = std::make_shared<const std::string>(kind == Kind::state ? model_.state_json(wanted)
                                                                      : model_.picture_svg(wanted));
  if (kept) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kEntries) entries_.clear();
    entries_.insert_or_assign({kind, wanted}, Entry{version, made});
  }
  return made;
}

}  // namespace korvel
