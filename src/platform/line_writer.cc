#include "platform/line_writer.h"

namespace korvel {
namespace {

constexpr int kZoneWidth = 14;
constexpr int kLastZone = 71;

}  // namespace

void LineWriter::put(std::string& out, int& col, char c) const {
  out += c;
  if (c == '\r') {
    col = 1;
  } else if (c != '\n') {
    ++col;
    if (width_ > 0 && col > width_) {
      out += "\r\n";
      col = 1;
    }
  }
}

std::string LineWriter::item(std::string_view text) const {
  std::string out;
  int col = column_;
  const int len = static_cast<int>(text.size());
  if (width_ > 0 && col > 1 && len <= width_ && col + len - 1 > width_) {
    out += "\r\n";
    col = 1;
  }
  for (char c : text) put(out, col, c);
  return out;
}

std::string LineWriter::zone() const {
  if (width_ > 0 && column_ >= kLastZone) return line_end();
  std::string out;
  int col = column_;
  const int target = ((col - 1) / kZoneWidth + 1) * kZoneWidth + 1;
  while (col < target) put(out, col, ' ');
  return out;
}

std::string LineWriter::tab(int n) const {
  std::string out;
  int col = column_;
  if (col > n) {
    out += line_end();
    col = 1;
  }
  while (col < n) put(out, col, ' ');
  return out;
}

void LineWriter::advance(std::string_view sent) {
  for (char c : sent) {
    if (c == '\r')
      column_ = 1;
    else if (c != '\n')
      ++column_;
  }
}

}  // namespace korvel
