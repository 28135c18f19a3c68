// The source connection to an Icecast mount, through libshout: HTTP PUT of
// Ogg audio on the stream's own thread only. Non-blocking: a server that
// stops reading fills a queue that the sender sees (queued) instead of
// holding the thread; a connection is given 5 s to be answered.
#pragma once

#include <string>
#include <string_view>

#include "base/icecast_url.h"

struct shout;

namespace korvel {

class IcecastLink {
 public:
  explicit IcecastLink(const IcecastUrl& url);
  ~IcecastLink();
  IcecastLink(const IcecastLink&) = delete;
  IcecastLink& operator=(const IcecastLink&) = delete;

  /// Connects and logs in; false with the row-24 notice and the reason
  /// (never the password) when it cannot.
  bool open(std::string& notice, std::string& why);
  /// Sends Ogg pages, or queues what the server does not take yet; false
  /// with the reason when the connection is gone (it is closed then).
  bool send(std::string_view pages, std::string& why);
  /// Sends what is queued; false as send.
  bool flush(std::string& why);
  /// Bytes queued that the server has not taken yet.
  long queued() const;
  void close();
  bool connected() const { return connected_; }

 private:
  shout* shout_;
  bool connected_ = false;
};

}  // namespace korvel
