// The Linux terminal as the PC's screen and keyboard. Curses (ncursesw) sets
// the terminal up, reads and decodes the keys and gives the terminal back; the
// drawing is TerminalPainter's, from the terminal description's strings.
//
// Draws the screen model's shown page at the top left: PC bytes as their
// Unicode characters, the PC's colours as the terminal's colours (bright ones
// as its bright colours, or bold on an 8-colour terminal). Only the cells that
// changed since the last draw are sent, in one write: a scan step costs a few
// cells and a few bytes on the terminal, and no more system calls than that
// write. A terminal smaller than 80 x 25 shows a notice until it is large
// enough. Keys are read without waiting and decoded into PC key presses
// (escape sequences that curses does not know by EscapeDecoder). cbreak, not
// raw: Ctrl-C stays SIGINT.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "platform/linux/escape_decoder.h"
#include "platform/linux/terminal_painter.h"
#include "platform/machine.h"
#include "platform/screen.h"

namespace korvel {

/// A statement boundary reads the terminal only when it was not seen quiet this
/// recently: a wait watches it anyway, and most boundaries follow a wait closely.
inline constexpr double kKeyLookMs = 5;

class Terminal {
 public:
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() { stop(); }

  /// Takes over the terminal; false when curses cannot drive it or the terminal
  /// cannot address the cursor (TERM=dumb), so that the program runs without a screen.
  bool start();
  /// Gives the terminal back as it was found.
  void stop();
  /// False once started on a terminal whose character set is not UTF-8.
  bool utf8() const { return utf8_; }

  /// The descriptor to poll for keys, or -1 (not started, or the input is gone).
  int poll_fd() const;
  /// Reads every key waiting (poll reported `revents`) into `out`; true when a
  /// press was added. Input that has ended is no longer polled.
  bool read_keys(std::deque<KeyPress>& out, short revents);
  /// A poll that watched the terminal found nothing to read at `ms` (now_ms()).
  void seen_quiet(double ms) { quiet_at_ms_ = ms; }
  /// Whether a key may have come since the terminal was last seen with nothing
  /// to read: not seen so within the last kKeyLookMs.
  bool may_have_keys(double now) const { return now - quiet_at_ms_ >= kKeyLookMs; }
  /// Draws the shown page if it, the page choice or the cursor changed.
  void draw(const Screen& screen);
  /// Takes the terminal's new size; the next draw repaints everything.
  void resized();
  /// Someone else wrote on the terminal (a spooler command): the next draw repaints everything.
  void invalidate() { repaint_ = true; }

 private:
  EscapeDecoder decoder_;
  TerminalPainter painter_;
  bool active_ = false;
  bool input_gone_ = false;
  bool utf8_ = true;  ///< until start() finds otherwise
  bool repaint_ = true;
  bool too_small_ = false;
  uint64_t drawn_generation_ = 0;
  int drawn_page_ = -1;
  int drawn_active_ = -1;
  int drawn_row_ = 0;
  int drawn_col_ = 0;
  void* screen_ = nullptr;  ///< curses SCREEN*
  /// The cells as the terminal shows them; invalid until the first full draw.
  std::array<Cell, std::size_t{Screen::kRows} * Screen::kCols> shadow_{};
  bool shadow_valid_ = false;
  /// The screen, page and generation the shadow was last brought to.
  const Screen* shadow_of_ = nullptr;
  int shadow_page_ = -1;
  uint64_t shadow_generation_ = 0;
  double quiet_at_ms_ = -kKeyLookMs;  ///< when the terminal last had nothing to read
};

}  // namespace korvel
