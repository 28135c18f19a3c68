// A terminal for tests: the ANSI (ECMA-48) subset that xterm, the Linux
// console, screen and the VT100 answer, fed the bytes a program writes, and
// holding what such a terminal would show (character, colours, bold, reverse
// per cell). Sequences it does not know are read past and ignored. An OSC
// "korvel-check" (ESC ] korvel-check BEL) is a mark that the test put in the
// byte stream: the screen at each mark is kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel::testing {

struct VtCell {
  char32_t ch = U' ';
  int fg = -1;  ///< an ANSI colour 0..255, or -1 for the terminal's own
  int bg = -1;
  bool bold = false;
  bool reverse = false;
};

class VtScreen {
 public:
  VtScreen(int rows, int cols);
  void feed(std::string_view bytes);
  const VtCell& at(int r, int c) const { return cells_[index(r, c)]; }
  /// The screens at each "korvel-check" mark, in order.
  const std::vector<std::vector<VtCell>>& marks() const { return marks_; }

 private:
  std::size_t index(int r, int c) const {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(c);
  }
  void put(char32_t ch);
  void csi(char final, std::string_view params);
  void sgr(const std::vector<int>& p);
  void erase(int from, int to);  ///< cells [from, to) in row-major order
  void line_feed();
  int rows_, cols_;
  std::vector<VtCell> cells_;
  std::vector<std::vector<VtCell>> marks_;
  int r_ = 0, c_ = 0;
  bool pending_wrap_ = false;
  VtCell pen_;
  int saved_r_ = 0, saved_c_ = 0;
  std::string pending_;  ///< an unfinished sequence or UTF-8 character
};

}  // namespace korvel::testing
