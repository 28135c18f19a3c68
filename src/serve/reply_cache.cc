#include "serve/reply_cache.h"

#include "serve/gzip_body.h"

namespace korvel {
namespace {

constexpr std::size_t kEntries = 64;       ///< then all are dropped and made again
constexpr std::size_t kLongestName = 256;  ///< a station's name is a file name or a call sign

}  // namespace

std::shared_ptr<const std::string> ReplyCache::body(Kind kind, const std::string& wanted,
                                                    bool gzip) {
  // The version before the body is made: a change meanwhile makes the next ask make it again.
  const uint64_t version = model_.version();
  const bool kept = wanted.size() <= kLongestName;
  std::shared_ptr<const std::string> plain;
  if (kept) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find({kind, wanted});
    if (it != entries_.end() && it->second.version == version) {
      if (!gzip) return it->second.body;
      if (it->second.gzip) return it->second.gzip;
      plain = it->second.body;
    }
  }
  // Made outside the lock: a picture being drawn holds up no other reply.
  if (!plain) {
    plain = std::make_shared<const std::string>(kind == Kind::state ? model_.state_json(wanted)
                                                                    : model_.picture_svg(wanted));
  }
  std::shared_ptr<const std::string> packed;
  if (gzip) packed = std::make_shared<const std::string>(gzipped(*plain));
  if (kept) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kEntries) entries_.clear();
    Entry& e = entries_[{kind, wanted}];
    if (e.version != version || !e.body) e = Entry{version, plain, nullptr};
    if (packed && !e.gzip) e.gzip = packed;
  }
  return gzip ? packed : plain;
}

}  // namespace korvel
