#include "report/block_reading.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace korvel {
namespace {

/// A wait that wakes to look again: no thread waits on a signal it could miss.
constexpr std::chrono::milliseconds kLookAgain{50};

/// Parsed blocks held at once at most (some hundreds of kilobytes each).
constexpr std::size_t kMostBlocksHeld = 48;

/// The first line start at or after `pos` (bytes[pos - 1] is inside the text).
std::size_t line_start_at(std::string_view bytes, std::size_t pos) {
  if (pos >= bytes.size()) return bytes.size();
  if (bytes[pos - 1] == '\n') return pos;
  const void* nl = std::memchr(bytes.data() + pos, '\n', bytes.size() - pos);
  return nl == nullptr ? bytes.size()
                       : static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) + 1;
}

/// Lines a thread parses ahead in one block at most: a journal's lines are far
/// longer than a block's bytes over this, so only damage has more, and the rest
/// of such a block is parsed by the thread taking it, as it goes.
constexpr std::size_t kMostLinesAhead = 4096;

struct Slot {
  ParsedBlock block;
  std::size_t parsed_to = 0;  ///< where the lines parsed ahead end
  std::size_t end = 0;
  bool ready = false;
};

}  // namespace

std::pair<std::size_t, std::size_t> block_span(std::string_view bytes, std::size_t from,
                                               std::size_t block_bytes, std::size_t index) {
  const std::size_t lo = std::min(from + index * block_bytes, bytes.size());
  const std::size_t hi = std::min(lo + block_bytes, bytes.size());
  std::size_t begin = lo;
  if (index > 0 && bytes[lo - 1] != '\n') {
    // The first line start within the share: none inside a long line, and then no search past it,
    // so a line of any length is searched once, by the block it starts in.
    const void* nl = hi - lo > 1 ? std::memchr(bytes.data() + lo, '\n', hi - lo - 1) : nullptr;
    if (nl == nullptr) return {hi, hi};
    begin = static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) + 1;
  }
  return {begin, hi == lo ? hi : line_start_at(bytes, hi)};
}

void read_blocks(std::string_view bytes, std::size_t from, const LineForm& form, unsigned threads,
                 std::size_t block_bytes,
                 const std::function<void(const ParsedBlock&, std::size_t end)>& take) {
  if (from >= bytes.size()) return;
  block_bytes = std::max<std::size_t>(block_bytes, 1);
  const std::size_t count = (bytes.size() - from + block_bytes - 1) / block_bytes;
  // Two blocks a thread ahead of the one taken, and a bound whatever the threads asked.
  const std::size_t ring = std::min<std::size_t>(2 * std::size_t{threads} + 1, kMostBlocksHeld);
  std::vector<Slot> slots(ring);
  std::mutex mutex;
  std::condition_variable block_ready;  // the one taking waits on it
  std::condition_variable slot_free;    // threads ahead of it wait on it
  std::size_t waiting = 0;              // threads waiting for a slot
  std::size_t next = 0;                 // the next block a thread takes up
  std::size_t taken = 0;                // blocks handed on
  bool stop = false;
  const auto work = [&] {
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock lock(mutex);
        // A block's slot is free once the block a ring before it is handed on.
        while (!stop && next < count && next >= taken + ring) {
          ++waiting;
          slot_free.wait_for(lock, kLookAgain);
          --waiting;
        }
        if (stop || next >= count) return;
        i = next++;
      }
      Slot& s = slots[i % ring];
      s.block.clear();
      const auto [begin, end] = block_span(bytes, from, block_bytes, i);
      const std::size_t parsed_to =
          begin + parse_lines(bytes.substr(begin, end - begin), form, s.block, kMostLinesAhead);
      if (parsed_to == end) digest_hits(s.block);
      {
        const std::lock_guard lock(mutex);
        s.parsed_to = parsed_to;
        s.end = end;
        s.ready = true;
      }
      block_ready.notify_one();
    }
  };
  std::vector<std::jthread> workers;
  const auto stop_all = [&] {
    {
      const std::lock_guard lock(mutex);
      stop = true;
    }
    slot_free.notify_all();
    workers.clear();  // joins
  };
  ParsedBlock rest;  // of a block of more lines than are parsed ahead
  try {
    for (unsigned t = 0; t < std::max(threads, 1u); ++t) workers.emplace_back(work);
    for (std::size_t i = 0; i < count; ++i) {
      Slot& s = slots[i % ring];
      {
        std::unique_lock lock(mutex);
        while (!s.ready) block_ready.wait_for(lock, kLookAgain);
      }
      take(s.block, s.parsed_to);
      for (std::size_t at = s.parsed_to; at < s.end;) {
        rest.clear();
        at += parse_lines(bytes.substr(at, s.end - at), form, rest, kMostLinesAhead);
        take(rest, at);
      }
      bool wake = false;
      {
        const std::lock_guard lock(mutex);
        s.ready = false;
        ++taken;
        wake = waiting > 0;
      }
      if (wake) slot_free.notify_one();
    }
  } catch (...) {
    stop_all();
    throw;
  }
  stop_all();
}

}  // namespace korvel
