// A small server speaking the documented subset of gqrx's remote control
// protocol, for the gqrx: line's tests: F, f, M, m, l STRENGTH, l SQL, L SQL
// (anything else answers RPRT 1). The test sets the squelch level, the signal
// strength at each frequency and a delay before every level answer, and reads
// back the commands it got.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/loopback_server.h"

namespace korvel::testing {

class GqrxServer {
 public:
  GqrxServer() : thread_([this] { serve(); }) {}
  ~GqrxServer() {
    stop_ = true;
    thread_.join();
  }
  GqrxServer(const GqrxServer&) = delete;
  GqrxServer& operator=(const GqrxServer&) = delete;

  int port() const { return server_.port(); }
  std::string address() const { return server_.address(); }

  /// dBFS at a frequency (Hz); elsewhere the noise floor.
  void signal(std::int64_t hz, double dbfs) {
    std::lock_guard<std::mutex> l(mutex_);
    strength_[hz] = dbfs;
  }
  void squelch(double dbfs) {
    std::lock_guard<std::mutex> l(mutex_);
    squelch_ = dbfs;
  }
  /// Milliseconds before each answer to l (a slow server), from the time it was asked.
  void level_delay_ms(int ms) { delay_ms_ = ms; }

  /// The commands received so far (answered or not), without the line ends.
  std::vector<std::string> commands() {
    std::lock_guard<std::mutex> l(mutex_);
    return commands_;
  }
  /// How many received commands are exactly `command`.
  int count(const std::string& command) {
    int n = 0;
    for (const std::string& c : commands()) n += c == command;
    return n;
  }

 private:
  // Lines are taken (and counted) as they come; each answer leaves at its due
  // time, in order, so a slow server falls behind as a real one does.
  void serve() {
    while (!stop_ && !server_.accept_line()) {
    }
    std::string pending;
    std::deque<std::pair<double, std::string>> answers;  // due time, text
    while (!stop_ && server_.connected()) {
      pending += server_.receive("\n", 0.005);
      for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        const double delay = line.rfind("l ", 0) == 0 ? delay_ms_ / 1e3 : 0;
        const double after = answers.empty() ? 0 : answers.back().first;
        answers.emplace_back(std::max(seconds_now() + delay, after), answer(line));
      }
      while (!answers.empty() && answers.front().first <= seconds_now()) {
        if (!server_.send(answers.front().second)) break;
        answers.pop_front();
      }
    }
    while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::string answer(const std::string& line) {
    std::istringstream words(line);
    std::string cmd, arg, extra;
    words >> cmd >> arg >> extra;
    std::lock_guard<std::mutex> l(mutex_);
    commands_.push_back(line);
    char value[32];
    if (cmd == "F" && !arg.empty()) {
      frequency_ = std::stoll(arg);
      return "RPRT 0\n";
    }
    if (cmd == "f") return std::to_string(frequency_) + "\n";
    if (cmd == "M") {
      static const char* const kModes[] = {"OFF", "RAW", "AM", "AMS", "LSB", "USB",   "CWL",
                                           "CWR", "CWU", "CW", "FM",  "WFM", "WFM_ST"};
      for (const char* m : kModes) {
        if (arg == m) {
          mode_ = arg;
          if (!extra.empty() && extra != "0") passband_ = std::stoi(extra);
          return "RPRT 0\n";
        }
      }
      return "RPRT 1\n";
    }
    if (cmd == "m") return mode_ + "\n" + std::to_string(passband_) + "\n";
    if (cmd == "l" && arg == "STRENGTH") {
      const auto s = strength_.find(frequency_);
      std::snprintf(value, sizeof value, "%.1f\n", s != strength_.end() ? s->second : kNoise);
      return value;
    }
    if (cmd == "l" && arg == "SQL") {
      std::snprintf(value, sizeof value, "%.1f\n", squelch_);
      return value;
    }
    if (cmd == "L" && arg == "SQL" && !extra.empty()) {
      squelch_ = std::stod(extra);
      return "RPRT 0\n";
    }
    return "RPRT 1\n";
  }

  static constexpr double kNoise = -95.0;
  LoopbackServer server_;
  std::atomic<bool> stop_{false};
  std::atomic<int> delay_ms_{0};
  std::mutex mutex_;
  std::map<std::int64_t, double> strength_;
  double squelch_ = -150.0;  // gqrx's squelch all open
  std::int64_t frequency_ = 0;
  std::string mode_ = "FM";
  int passband_ = 10000;
  std::vector<std::string> commands_;
  std::thread thread_;  // last: starts once everything above is set up
};

}  // namespace korvel::testing
