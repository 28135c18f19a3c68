// Feeds arbitrary text as a radio server's answers (and arbitrary bytes as the
// program's writes) to the line translator in each dialect. Whatever the server
// says, every reply the program gets is a whole five-byte FT-736R reply of one
// repeated byte and answers a query the program asked, and the reader of
// rigctld's opening answer copes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/gqrx_dialect.h"
#include "platform/linux/rigctld_dialect.h"
#include "platform/linux/translator.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "translator invariant broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::unique_ptr<korvel::Dialect> dialect;
  if (data[0] & 1) {
    dialect = std::make_unique<korvel::GqrxDialect>();
  } else {
    dialect = std::make_unique<korvel::RigctldDialect>((data[0] & 2) != 0);
  }
  korvel::Translator t(std::move(dialect));
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)korvel::rigctld_model(rest);
  const korvel::OpeningAnswer opening = korvel::RigctldDialect().read_opening(rest);
  check(opening.taken <= rest.size(), "an opening answer longer than the text");

  // Chunks split at 0xFF: even ones the program writes, odd ones the server answers.
  double now = 0;
  std::size_t queries = 0, replies = 0;
  std::size_t at = 0;
  for (int chunk = 0; at <= rest.size(); ++chunk) {
    const std::size_t end = std::min(rest.find('\xFF', at), rest.size());
    const std::string_view piece = rest.substr(at, end - at);
    now += 0.01 * static_cast<double>(piece.size() % 70);  // sometimes late
    if (chunk % 2 == 0) {
      const std::string commands = t.commands_for(piece, now);
      check(commands.empty() || commands.back() == '\n', "a command without its line end");
      // Every query asks exactly one of these; gqrx's squelch query adds l SQL.
      for (const char* ask : {"get_dcd\n", "l RAWSTR\n", "l STRENGTH\n"}) {
        for (std::size_t p = commands.find(ask); p != std::string::npos;
             p = commands.find(ask, p + 1)) {
          ++queries;
        }
      }
    } else {
      const std::string out = t.replies_for(piece, now);
      check(out.size() % 5 == 0, "a reply that is not five bytes");
      for (std::size_t i = 0; i < out.size(); i += 5) {
        check(out.substr(i, 5) == std::string(5, out[i]), "a reply of mixed bytes");
      }
      replies += out.size() / 5;
      check(replies <= queries, "a reply nobody asked for");
    }
    at = end + 1;
  }
  return 0;
}
