// Feeds arbitrary text as a radio server's answers (and arbitrary bytes as the
// program's writes) to the line translator in each dialect. Whatever the server
// says, every reply the program gets is a whole five-byte FT-736R reply of one
// repeated byte and answers a query the program asked, and the reader of
// rigctld's opening answer copes. With the second bit of the first byte each
// answer chunk comes at high volume (repeated, its lines made long or left
// without their newline), and the caps must hold: no line held past
// kLongestAnswerLine, no rigctld answer held past its most lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/line/gqrx_dialect.h"
#include "platform/linux/line/rigctld_dialect.h"
#include "platform/linux/line/translator.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "translator invariant broken: %s\n", what);
  std::abort();
}

// The chunk at high volume, by the byte `how`: repeated up to about 64 KiB,
// with its newlines dropped (one endless line) or each line stretched.
std::string flooded(std::string_view chunk, std::uint8_t how) {
  std::string one(chunk);
  if (how & 1) std::erase(one, '\n');
  if (how & 2) {
    std::string longer;
    for (const char c : one) longer += c == '\n' ? std::string(600, 'x') + "\n" : std::string(1, c);
    one.swap(longer);
  }
  if (one.empty()) one = "\n";
  std::string out;
  const std::size_t want = (std::size_t{how} + 1) * 256;
  while (out.size() < want) out += one;
  return out;
}

void check_caps(korvel::Translator& t) {
  check(t.held() <= korvel::kLongestAnswerLine, "a line held past its cap");
  if (auto* r = dynamic_cast<korvel::RigctldDialect*>(&t.dialect())) {
    check(r->held_lines() <= korvel::kMostRigctldAnswerLines,
          "a rigctld answer held past its most lines");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // An input without the flood bit reads as before, so the corpus keeps its meaning.
  const bool flood = (data[0] & 4) != 0 && size >= 2;
  const std::uint8_t how = flood ? data[1] : 0;
  const std::size_t head = flood ? 2 : 1;
  std::unique_ptr<korvel::Dialect> dialect;
  if (data[0] & 1) {
    dialect = std::make_unique<korvel::GqrxDialect>();
  } else {
    dialect = std::make_unique<korvel::RigctldDialect>((data[0] & 2) != 0);
  }
  korvel::Translator t(std::move(dialect));
  const std::string_view rest(reinterpret_cast<const char*>(data + head), size - head);
  (void)korvel::rigctld_model(rest);
  const korvel::OpeningAnswer opening = korvel::RigctldDialect().read_opening(rest);
  check(opening.taken <= rest.size(), "an opening answer longer than the text");

  // Chunks split at 0xFF: even ones the program writes, odd ones the server answers.
  double now = 0;
  std::size_t volume = 0;  // bytes of flood so far: half a MiB an input keeps the fuzzer quick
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
      const bool loud = flood && volume < (std::size_t{1} << 19);
      const std::string text = loud ? flooded(piece, how) : std::string(piece);
      volume += text.size();
      const std::string out = t.replies_for(text, now);
      check_caps(t);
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
