// A small stand-in for the transceiver on the FakeMachine's serial line, for
// the scan tests: it decodes set-frequency commands and answers the squelch
// and S-meter queries after 10 ms, open on chosen frequencies and closed
// elsewhere, with a silence switch for each query.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/fake/fake_machine.h"

namespace korvel::test_support {

struct TestRadio {
  std::map<int64_t, uint8_t> open;  ///< tuned frequency (10 Hz units) -> raw S-meter byte
  std::set<int64_t> silent;         ///< no squelch reply while tuned here
  bool smeter_silent = false;       ///< the S-meter query goes unanswered
  int64_t tuned = 0;                ///< 10 Hz units
  int squelch_queries = 0;
  int smeter_queries = 0;
  int tunes = 0;
  /// Called after every set-frequency command, with the number of tunes so far.
  std::function<void(FakeMachine&, int)> on_tune;
  /// Called after every squelch query, with the number of queries so far.
  std::function<void(FakeMachine&, int)> on_squelch_query;

  static int64_t units(double khz) { return static_cast<int64_t>(khz * 100 + 0.5); }
  void open_at(double khz, uint8_t smeter_byte) { open[units(khz)] = smeter_byte; }

  void attach(FakeMachine& fm) {
    fm.set_serial_peer([this](FakeMachine& m, std::string_view bytes) { on_write(m, bytes); });
  }

  void on_write(FakeMachine& m, std::string_view bytes) {
    if (bytes.size() < 5) return;
    const uint8_t opcode = static_cast<uint8_t>(bytes[4]);
    if (opcode == 0x01) {
      tuned = decode(bytes.substr(0, 4));
      ++tunes;
      if (on_tune) on_tune(m, tunes);
    } else if (opcode == 0xE7) {
      ++squelch_queries;
      if (on_squelch_query) on_squelch_query(m, squelch_queries);
      if (silent.count(tuned)) return;
      const char state = open.count(tuned) ? '\x80' : '\x00';
      m.arrive_at(m.now() + 0.01, std::string(5, state));
    } else if (opcode == 0xF7) {
      ++smeter_queries;
      if (smeter_silent) return;
      auto it = open.find(tuned);
      const char raw = static_cast<char>(it == open.end() ? 0 : it->second);
      m.arrive_at(m.now() + 0.01, std::string(5, raw));
    }
  }

  /// Packed BCD in 10 Hz units; a high nibble of C stands for the 12 of 1.2 GHz.
  static int64_t decode(std::string_view four) {
    int64_t v = 0;
    bool giga = false;
    for (int i = 0; i < 4; ++i) {
      int hi = (static_cast<uint8_t>(four[i]) >> 4) & 0xF;
      const int lo = static_cast<uint8_t>(four[i]) & 0xF;
      if (i == 0 && hi == 0xC) {
        giga = true;
        hi = 0;
      }
      v = v * 100 + hi * 10 + lo;
    }
    return giga ? v + 120000000 : v;
  }
};

}  // namespace korvel::test_support
