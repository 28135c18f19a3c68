#include "journal/journal_columns.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

// The header is a file format others read: these are its bytes, not the table's.
constexpr std::string_view kHeaderBytes =
    "record,time,version,port,start_mhz,stop_mhz,step_khz,scan_file,count,mode,dwell_ms,"
    "frequency_mhz,frequency_khz,smeter,pass,action,ended,code,message,lost,run_id";

TEST(JournalColumns, TheHeaderIsTheTablesNamesJoinedByteForByte) {
  EXPECT_EQ(kJournalHeader, kHeaderBytes);
  std::string joined;
  for (std::size_t c = 0; c < kJournalColumns; ++c) {
    if (c != 0) joined += ',';
    joined += journal_column_name(c);
  }
  EXPECT_EQ(joined, kJournalHeader);
  // The older form is the same line less its last column.
  EXPECT_EQ(kJournalHeaderWithoutRunId, kHeaderBytes.substr(0, kHeaderBytes.size() - 7));
  EXPECT_EQ(std::string(kJournalHeaderWithoutRunId) + ",run_id", kJournalHeader);
}

TEST(JournalColumns, EveryColumnHasTheHeadersName) {
  using C = JournalColumn;
  EXPECT_EQ(journal_column_name(0), "record");
  EXPECT_EQ(journal_column_name(static_cast<std::size_t>(C::dwell_ms)), "dwell_ms");
  EXPECT_EQ(journal_column_name(static_cast<std::size_t>(C::frequency_khz)), "frequency_khz");
  EXPECT_EQ(journal_column_name(kJournalColumns - 1), "run_id");
  EXPECT_EQ(journal_column_name(kJournalColumns), "");
}

// Other files' static initializers read the header: it must be a constant.
static_assert(kJournalHeader.starts_with("record,time,"));
static_assert(kJournalHeaderWithoutRunId.ends_with(",lost"));

}  // namespace
}  // namespace korvel
