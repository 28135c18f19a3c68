// Whatever korvel-report's body throws ends it with a message and status 1.
#include "report/report_errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/fake/fake_machine.h"
#include "report/rebuild.h"
#include "testing/test_journals.h"

namespace korvel {
namespace {

/// The status of `body` under the guard, and what it wrote.
std::pair<int, std::string> guarded(const std::function<int()>& body) {
  std::FILE* err = std::tmpfile();
  const int status = report_guarded(body, err);
  std::string text(256, '\0');
  std::rewind(err);
  text.resize(std::fread(text.data(), 1, text.size(), err));
  std::fclose(err);
  return {status, text};
}

TEST(ReportGuardedTest, EveryErrorBecomesAMessageAndStatusOne) {
  struct Case {
    const char* name;
    std::function<int()> body;
    int status;
    std::string message;
  };
  FakeMachine disk;
  testing::FakeDiskReportMachine machine(disk);
  Selected loud;  // a reading past the log's whole numbers, as the reader never passes
  loud.mode = "FM";
  loud.hits.push_back({{0, 60, "2026-12-24", "22:00:05"}, 145500, 1e10f, 1});
  const Case cases[] = {
      {"returns", [] { return 0; }, 0, ""},
      {"returns its status", [] { return 2; }, 2, ""},
      {"runtime_error", []() -> int { throw std::runtime_error("disk gone"); }, 1,
       "korvel-report: disk gone\n"},
      {"bad_alloc", []() -> int { throw std::bad_alloc(); }, 1, "korvel-report: std::bad_alloc\n"},
      {"not an exception", []() -> int { throw 7; }, 1,
       "korvel-report: an unexpected error ended the report\n"},
      {"the log's own error",
       [&] {
         rebuild_log(loud, false, machine);
         return 0;
       },
       1, "korvel-report: Overflow (error 6) while rebuilding the log\n"},
  };
  for (const Case& c : cases) {
    const auto [status, text] = guarded(c.body);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(text, c.message) << c.name;
  }
}

}  // namespace
}  // namespace korvel
