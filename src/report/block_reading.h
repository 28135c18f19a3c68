// The lines of a mapped journal cut into blocks at line ends, parsed on
// several threads and handed on block by block in file order, so what depends
// on the order (runs opening and closing, the first fault) is taken as a
// reading from the first line to the last would take it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

#include "report/parsed_line.h"

namespace korvel {

/// [begin, end) of block `index` of bytes[from..]: the lines that start in its
/// `block_bytes`; empty (at the end of its share) when none does.
std::pair<std::size_t, std::size_t> block_span(std::string_view bytes, std::size_t from,
                                               std::size_t block_bytes, std::size_t index);

/// Parses the lines of bytes[from..] on `threads` threads, a block of about
/// `block_bytes` at a time, and hands each block to `take` in order with the
/// end of its bytes (a block of more than some thousands of lines, in parts). At most two blocks a
/// thread and one (48 in all) are held. What `take` throws stops the reading and is thrown on.
void read_blocks(std::string_view bytes, std::size_t from, const LineForm& form, unsigned threads,
                 std::size_t block_bytes,
                 const std::function<void(const ParsedBlock&, std::size_t end)>& take);

}  // namespace korvel
