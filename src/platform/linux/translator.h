// Carrying FT-736R CAT frames to a radio server that speaks rigctl's text
// protocol: Hamlib's rigctld, or gqrx's remote control. A pure model, no I/O:
// the line hands it what the program wrote and what the server answered, each
// with the time it happened, and gets back the server's commands and the
// FT-736R's replies.
//
//   frame              rigctld                      gqrx
//   set frequency      +F <Hz>                      F <Hz>
//   mode FM/FMN        +M FM 0 / +M FMN 0           M FM 10000 / M FM 5000
//   mode USB/LSB       +M USB 0 / +M LSB 0          M USB 0 / M LSB 0
//   squelch query      +\get_dcd                    l STRENGTH, l SQL (open when above)
//   S-meter query      +l RAWSTR (an FT-736R),      l STRENGTH (dBFS, -100..0)
//                      else +l STRENGTH (dB to S9, S0 -54 .. S9+60)
//   CAT on/off, 8E     nothing: the server owns the radio; no reply, as on the radio
//
// Replies are exactly the radio's five bytes, and come only from an answer: an
// error answer (RPRT -n, RPRT 1), an answer that is no number, or one that came
// later than the program's 0.5 s give no reply at all, so the program's own
// no-reply paths act. Frames the program never sends are ignored. Answers are
// matched to commands in order (both servers answer every command once); a
// rigctld answer ends with its RPRT line (the + form of the protocol).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

enum class Dialect { rigctld, gqrx };

class Translator {
 public:
  /// raw_smeter: the radio behind rigctld is an FT-736R, whose raw byte passes as it is.
  Translator(Dialect dialect, bool raw_smeter) : dialect_(dialect), raw_smeter_(raw_smeter) {}

  /// The server's commands for bytes the program wrote at `now` (seconds).
  std::string commands_for(std::string_view bytes, double now);
  /// The radio's replies for text the server sent, seen at `now`.
  std::string replies_for(std::string_view text, double now);
  /// Commands sent and not yet answered.
  std::size_t unanswered() const { return pending_.size(); }

  /// An answer later than this (seconds) gives no reply.
  static constexpr double kLate = 0.5;
  /// A longer pause inside a frame discards the partial frame, as the radio does.
  static constexpr double kFrameGap = 0.100;

 private:
  enum class Ask { set, squelch, smeter };
  struct Answer {
    bool ok = false;
    std::string value;
  };
  struct Pending {
    Ask ask = Ask::set;
    int answers_due = 1;
    double sent = 0;
    std::vector<Answer> answers;
  };

  std::string command_for_frame(std::string_view frame, double now);
  std::string ask(Ask what, int answers_due, double now, std::string commands);
  std::optional<Answer> next_answer();
  std::string reply_for(const Pending& p) const;

  Dialect dialect_;
  bool raw_smeter_;
  std::string frame_;
  double last_byte_ = 0;
  std::string text_;                ///< server text not yet a whole line
  std::vector<std::string> block_;  ///< lines of a rigctld answer before its RPRT
  std::deque<Pending> pending_;
};

/// The model number in rigctld's answer to +\dump_state (1010 for an FT-736R).
std::optional<int> rigctld_model(std::string_view dump_state_answer);

/// The raw S-meter byte for a strength on a straight 0..100 % scale from `floor` to `top`.
std::uint8_t smeter_byte_on_scale(double value, double floor, double top);

}  // namespace korvel
