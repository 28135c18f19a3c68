#include "serve/serve_follow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "journal/journal_json.h"

namespace korvel {
namespace {

constexpr std::size_t kLongestLine = std::size_t{64} * 1024;  ///< a record is far shorter
/// The start of a journal kept to tell it from another written over it in place:
/// past the header, its run record's time and run id differ.
constexpr std::size_t kHeadBytes = 4096;

/// Whether the file still begins with what was read of its start.
bool begins_with(int fd, const std::string& head) {
  std::string now(head.size(), '\0');
  return ::pread(fd, now.data(), now.size(), 0) == static_cast<ssize_t>(now.size()) && now == head;
}

}  // namespace

FileFollower::FileFollower(std::string path, LiveModel& model, int clips_folder)
    : path_(std::move(path)), model_(model), clips_folder_(clips_folder) {
  std::string name = path_.substr(path_.rfind('/') + 1);
  for (const char* ext : {".csv", ".jsonl"}) {
    if (name.size() > std::strlen(ext) && name.ends_with(ext))
      name.resize(name.size() - std::strlen(ext));
  }
  file_station_ = name;
}

void FileFollower::say(const std::string& why) {
  if (why == said_) return;  // said once, not at every poll
  if (!said_.empty()) model_.unwarn(said_);
  said_ = why;
  model_.warn(why);
}

void FileFollower::restart() {
  // What was shown of it goes, and it is read again from its start.
  std::set<std::string> shown = {file_station_};
  if (!last_station_.empty()) shown.insert(last_station_);
  for (const std::string& s : shown) model_.reset(s);
  offset_ = 0;
  partial_.clear();
  skipping_ = false;
  number_ = 0;
  columns_ = 0;
  json_ = false;
  head_.clear();
}

bool FileFollower::poll() {
  // O_NONBLOCK: a FIFO in the journal's place would block the open until a writer came.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    say(path_ + ": " + std::strerror(errno) + " (waiting for it)");
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    say(path_ + ": not a regular file (waiting for a journal)");
    return false;
  }
  // The journal is there: what was said of its absence no longer holds.
  if (!said_.empty()) model_.unwarn(said_);
  said_.clear();
  if (st.st_ino != inode_ || st.st_size < offset_ || !begins_with(fd, head_)) {
    if (inode_ != 0) model_.warn(path_ + ": replaced or truncated, read again");
    if (inode_ != 0 || offset_ != 0) restart();
    inode_ = st.st_ino;
  }
  std::string block(
      std::min<std::size_t>(kFollowBytes, static_cast<std::size_t>(st.st_size - offset_)), '\0');
  const ssize_t n = block.empty() ? 0 : ::pread(fd, block.data(), block.size(), offset_);
  ::close(fd);
  if (n <= 0) return false;
  block.resize(static_cast<std::size_t>(n));
  offset_ += n;
  head_.append(block, 0, std::min(block.size(), kHeadBytes - std::min(head_.size(), kHeadBytes)));
  std::size_t from = 0;
  for (std::size_t end; (end = block.find('\n', from)) != std::string::npos; from = end + 1) {
    if (!skipping_) partial_.append(block, from, end - from);
    ++number_;
    if (skipping_) {
      model_.warn(path_ + ":" + std::to_string(number_) + ": line too long, skipped");
    } else {
      line(std::move(partial_));
    }
    partial_.clear();
    skipping_ = false;
  }
  if (!skipping_) partial_.append(block.substr(from));
  if (partial_.size() > kLongestLine) {
    partial_.clear();
    skipping_ = true;
  }
  return offset_ < st.st_size;
}

void FileFollower::line(std::string text) {
  if (!text.empty() && text.back() == '\r') text.pop_back();
  const std::string where = path_ + ":" + std::to_string(number_);
  if (number_ == 1) {
    if (text == kJournalHeader || text == kJournalHeaderWithoutRunId) {
      columns_ = text == kJournalHeader ? kJournalColumns : kJournalColumnsWithoutRunId;
      return;
    }
    json_ = text.starts_with("{");
    if (!json_) {
      model_.warn(where + ": not a Korvel journal (the first line is not its header)");
      return;
    }
  }
  if (!json_ && columns_ == 0) return;  // the rest of a file that is no journal
  std::string station;
  const std::optional<JournalRecord> r =
      json_ ? parse_journal_json(text, &station) : parse_journal_line(text, columns_);
  if (!r) {
    model_.warn(where + ": damaged line skipped (not a whole record)");
    return;
  }
  if (station.empty()) station = file_station_;
  last_station_ = station;
  if (const std::string fault = model_.take(station, *r, clips_folder_); !fault.empty()) {
    model_.warn(where + ": damaged line skipped (" + fault + ")");
  }
}

}  // namespace korvel
