/*
 * Keeps a list of pointers to suspended calls and one thread that sleeps until the earliest
 * deadline. A call leaves the list by an answer, its deadline or close(), each under the one
 * mutex, so no call is resumed twice. The caller owns each HeldCall and must keep it alive while
 * it is listed.
 */
#include "serve/held_replies.h"

#include <algorithm>

namespace korvel {
namespace {

void resume(HeldCall& call) {
  // Set first, since the access handler may run on another thread as soon as the connection
  // resumes.
  call.resumed = true;
  MHD_resume_connection(call.connection);
}

}  // namespace

HeldReplies::HeldReplies() : watcher_([this] { watch(); }) {}

HeldReplies::~HeldReplies() {
  close();
  watcher_.join();
}

bool HeldReplies::hold(HeldCall& call) {
  std::lock_guard lock(mutex_);
  if (closing_) return false;
  // Suspended under the lock, so that no answer can resume it before it is.
  MHD_suspend_connection(call.connection);
  calls_.push_back(&call);
  changed_.notify_all();
  return true;
}

bool HeldReplies::answer(const std::string& key, unsigned status, std::string body) {
  std::lock_guard lock(mutex_);
  const auto it =
      std::find_if(calls_.begin(), calls_.end(), [&](HeldCall* c) { return c->key == key; });
  // Calls that only wait share the empty key, so it must never pick one out.
  if (key.empty() || it == calls_.end()) return false;
  HeldCall& call = **it;
  calls_.erase(it);
  call.status = status;
  call.body = std::move(body);
  resume(call);
  return true;
}

void HeldReplies::close() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  for (HeldCall* c : calls_) resume(*c);
  calls_.clear();
  changed_.notify_all();
}

std::size_t HeldReplies::held() {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

void HeldReplies::watch() {
  std::unique_lock lock(mutex_);
  while (!closing_) {
    const auto now = std::chrono::steady_clock::now();
    // The hour caps the sleep; hold() notifies, so a new, earlier deadline is still met.
    auto next = now + std::chrono::hours(1);
    for (auto it = calls_.begin(); it != calls_.end();) {
      if ((*it)->due <= now) {
        resume(**it);
        it = calls_.erase(it);
      } else {
        next = std::min(next, (*it)->due);
        ++it;
      }
    }
    changed_.wait_until(lock, next);
  }
}

}  // namespace korvel
