// A journal followed as it grows, for korvel-report --serve: each poll reads
// the lines added since the last one (at most kFollowBytes a poll) and hands
// every sound record to the model under the journal's station. A file that was
// replaced (another inode), truncated or written over in place (its start
// differs from what was read) is read again from its start; a line that is no
// record is skipped with a warning. Anything in its place that is no regular
// file (a FIFO, a device) is opened without blocking, refused and waited past,
// so that the thread always comes back to see whether the server stops. The
// warning that it is missing or no regular file goes once it is a journal.
#pragma once

#include <sys/types.h>

#include <string>

#include "serve/serve_model.h"

namespace korvel {

/// The most bytes one poll reads of a journal, so that a huge file is taken in pieces.
inline constexpr std::size_t kFollowBytes = std::size_t{1} << 20;

class FileFollower {
 public:
  /// Its clip records name files in the model's clips folder numbered `clips_folder`.
  FileFollower(std::string path, LiveModel& model, int clips_folder = kDefaultClips);
  /// Reads what was added; true when the file had more than one poll may read.
  bool poll();

 private:
  void line(std::string text);
  /// Warns once why the journal cannot be read yet; the warning goes when it can.
  void say(const std::string& why);
  void restart();

  std::string path_;
  LiveModel& model_;
  int clips_folder_;
  std::string file_station_;  ///< the file name less folder and extension: for records naming none
  std::string last_station_;  ///< the station the records seen last named
  ino_t inode_ = 0;
  off_t offset_ = 0;
  std::string head_;         ///< the first bytes read, to tell a file written over
  std::string partial_;      ///< a line not yet ended
  bool skipping_ = false;    ///< inside a line too long to be a record
  long number_ = 0;          ///< the line number of the last line
  std::size_t columns_ = 0;  ///< a CSV journal's columns; 0 before its header
  bool json_ = false;
  std::string said_;  ///< the warning that the file is missing or no regular file, while so
};

}  // namespace korvel
