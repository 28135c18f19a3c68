// Replies that wait without holding up korvel-report --serve's event loop: a
// command's answer until korvel acks it, a wrong token's 401 for a second.
// The connection is suspended in the HTTP library's loop (no thread, no
// poll) and resumed when its answer comes or its time is up; the library
// then calls the access handler again, which queues the reply kept here.
#pragma once

#include <microhttpd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvel {

/// One held request: where its reply is kept until the access handler sends it.
struct HeldCall {
  MHD_Connection* connection = nullptr;
  std::string key;  ///< what its answer is looked up by; "" for a reply that only waits
  std::chrono::steady_clock::time_point due;
  unsigned status = 0;  ///< the reply, once resumed (the late one if nothing came)
  std::string body;
  bool resumed = false;
};

class HeldReplies {
 public:
  HeldReplies();
  ~HeldReplies();  ///< close() first while the daemon runs
  HeldReplies(const HeldReplies&) = delete;
  HeldReplies& operator=(const HeldReplies&) = delete;

  /// Suspends `call.connection` (from its access handler) until answer(call.key)
  /// or `call.due`, when it gets `call`'s status and body as they stand.
  /// False after close(): the caller replies at once.
  bool hold(HeldCall& call);
  /// Resumes the call held under `key` with this reply; false when none is.
  bool answer(const std::string& key, unsigned status, std::string body);
  /// Resumes every held call as it stands, and holds none from now on.
  void close();
  std::size_t held();

 private:
  void watch();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HeldCall*> calls_;
  bool closing_ = false;
  std::thread watcher_;
};

}  // namespace korvel
