// POST /control of korvel-report --serve --control: a page's command checked
// (Host, Content-Type, token, body), published to the broker as the server's
// own user, and answered with korvel's ack. A wrong or missing token gets its
// 401 after a second and is counted; the wait for an ack is bounded. Both
// waits hold the connection suspended, never a thread of the event loop.
#pragma once

#include <microhttpd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "serve/held_replies.h"
#include "serve/serve_model.h"

namespace korvel {

struct ControlTimes {
  std::chrono::milliseconds wrong_token{1000};  ///< a wrong token's 401 held this long
  std::chrono::milliseconds ack{5000};          ///< korvel's ack waited for this long
};

class ControlDesk {
 public:
  /// Publishes `payload` to `topic` (QoS 1, not retained); false when it cannot be queued.
  using Publish = std::function<bool(const std::string& topic, const std::string& payload)>;

  /// Commands go to PREFIX/STATION/command/USER, `user` being the broker
  /// login; the model's state.json tells the page that it may steer.
  ControlDesk(std::string token, std::string prefix, std::string user, LiveModel& model,
              ControlTimes times = {});

  /// Where commands are published; until it is set, a command gets 503.
  void set_publisher(Publish publish);

  /// The access handler's work for a request to /control: `first` at its head,
  /// then with each part of its body, and once more after a held reply resumes.
  MHD_Result access(MHD_Connection* c, const std::string& method, const char* upload,
                    size_t* upload_size, void** request);
  /// Frees what access() kept in `*request`.
  static void release(void* request);

  /// An ack message of `station` from the broker (any thread).
  void ack(const std::string& station, std::string_view payload);

  /// Answers every held request at once, holds none from now on, and waits
  /// up to `wait` for them to end (the daemon must hold none when it stops).
  void close(std::chrono::milliseconds wait);

 private:
  struct Call;
  MHD_Result decide(Call& call);

  const std::string token_;
  const std::string prefix_;
  const std::string user_;
  LiveModel& model_;
  const ControlTimes times_;
  std::mutex mutex_;
  std::condition_variable ended_;
  Publish publish_;
  std::size_t calls_ = 0;  ///< requests to /control not yet released
  HeldReplies held_;
};

}  // namespace korvel
