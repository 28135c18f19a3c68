// Shared by the save and print tests: a scan log to fill, the expected files,
// and a watch on row 24 that sees every message the operator would have seen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "log/scan_log_table.h"
#include "platform/console.h"
#include "platform/fake/fake_machine.h"

namespace korvel::testing {

struct TestEntry {
  float khz;
  int16_t hits;
  int16_t smeter_min;
  int16_t smeter_max;
  const char* first_heard;
  const char* last_heard;
};

inline void fill_scan_log(std::initializer_list<TestEntry> entries) {
  ScanLogTable& t = scan_log_table;
  int16_t i = 0;
  for (const TestEntry& e : entries) {
    ++i;
    t.frequency[i] = e.khz;
    t.hits[i] = e.hits;
    t.smeter_min[i] = e.smeter_min;
    t.smeter_max[i] = e.smeter_max;
    t.first_heard[i] = e.first_heard;
    t.last_heard[i] = e.last_heard;
  }
  t.log_count = i;
}

/// The four entries of the expected files under tests/fixtures/results/.
inline void fill_four_entries() {
  fill_scan_log({
      {50055, 1, 12, 12, "09:15", "09:15"},
      {145010, 3, 20, 45, "12:01", "12:34"},
      {145012.5f, 999, 0, 100, "10:00", "12:59"},
      {1296100, 27, 5, 8, "11:11", "12:00"},
  });
}

inline std::string expected_file(const std::string& name) {
  std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/tests/fixtures/results/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Splits on CR LF; a trailing CR LF gives no empty last line.
inline std::vector<std::string> crlf_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

/// Row 24 of one page each time the program waits, with the virtual time, kept
/// only when it changed.
struct Row24Watch {
  struct Seen {
    double t;
    std::string text;
  };
  std::vector<Seen> seen;

  void attach(FakeMachine& fm, int page) {
    fm.on_wait = [this, page](FakeMachine& m) {
      std::string text = screen().row_text(page, 24);
      if (seen.empty() || seen.back().text != text) seen.push_back({m.now(), text});
    };
  }
  /// When `prefix` first stood at the start of the row; -1 when never.
  double first_time(const std::string& prefix) const {
    for (const Seen& s : seen)
      if (s.text.compare(0, prefix.size(), prefix) == 0) return s.t;
    return -1;
  }
};

}  // namespace korvel::testing
