#include "journal/journal_columns.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

// The header is a file format others read: these are its bytes, not the table's.
constexpr std::string_view kHeaderBytes =
    "record,time,version,port,start_mhz,stop_mhz,step_khz,scan_file,count,mode,dwell_ms,"
    "frequency_mhz,frequency_khz,smeter,pass,action,ended,code,message,lost,run_id,name,priority";

TEST(JournalColumns, TheHeaderIsTheTablesNamesJoinedByteForByte) {
  EXPECT_EQ(kJournalHeader, kHeaderBytes);
  std::string joined;
  for (std::size_t c = 0; c < kJournalColumns; ++c) {
    if (c != 0) joined += ',';
    joined += journal_column_name(c);
  }
  EXPECT_EQ(joined, kJournalHeader);
}

// Journals written by earlier versions begin with these lines: each must still be known.
TEST(JournalColumns, EveryOlderHeaderIsAFormOfItsOwnAndNothingElseIs) {
  const std::string_view without_run_id = kHeaderBytes.substr(0, kHeaderBytes.rfind(",run_id"));
  const std::string_view with_run_id = kHeaderBytes.substr(0, kHeaderBytes.rfind(",name"));
  struct Case {
    std::string_view line;
    std::size_t columns;  ///< 0: not a header
  };
  for (const Case& c :
       {Case{without_run_id, 20}, Case{with_run_id, 21}, Case{kHeaderBytes, 23},
        Case{kHeaderBytes.substr(0, kHeaderBytes.size() - 9), 0},  // ",priority" lost
        Case{std::string_view(kHeaderBytes).substr(0, 6), 0}, Case{"", 0},
        Case{"record,time,version", 0}}) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(journal_form_of(c.line), c.columns);
    if (c.columns != 0) {
      EXPECT_EQ(journal_header(c.columns), c.line);
    }
  }
  EXPECT_EQ(kJournalHeaderWithoutRunId, without_run_id);
  EXPECT_EQ(kJournalColumnsWithoutRunId, 20u);
  EXPECT_EQ(kJournalColumnsWithRunId, 21u);
}

TEST(JournalColumns, EveryColumnHasTheHeadersName) {
  using C = JournalColumn;
  EXPECT_EQ(journal_column_name(0), "record");
  EXPECT_EQ(journal_column_name(static_cast<std::size_t>(C::dwell_ms)), "dwell_ms");
  EXPECT_EQ(journal_column_name(static_cast<std::size_t>(C::frequency_khz)), "frequency_khz");
  EXPECT_EQ(journal_column_name(static_cast<std::size_t>(C::run_id)), "run_id");
  EXPECT_EQ(journal_column_name(kJournalColumns - 1), "priority");
  EXPECT_EQ(journal_column_name(kJournalColumns), "");
}

// Other files' static initializers read the header: it must be a constant.
static_assert(kJournalHeader.starts_with("record,time,"));
static_assert(kJournalHeaderWithoutRunId.ends_with(",lost"));

}  // namespace
}  // namespace korvel
