// The console input line, the whole-line input and the wait for a key.
#include "platform/console_input.h"

#include <string>
#include <vector>

#include "base/trim.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/pc.h"

namespace korvel {
namespace {

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kEscape = 27;
constexpr std::size_t kLongestLine = 255;  ///< characters
/// How long an input loop sleeps when nothing happens; input wakes it at once.
constexpr double kIdleSeconds = 1.0;

struct Place {
  int row;
  int col;
};

/// Writes one typed character at the cursor and remembers where it went, so
/// Backspace can take it back even after the row has scrolled.
void echo(char ch, std::vector<Place>& places) {
  Screen& s = screen();
  const Place at{s.row(), s.col()};
  const bool scrolls = at.col == Screen::kCols && at.row >= s.text_bottom();
  s.print(std::string(1, ch));
  if (scrolls) {
    for (Place& p : places) --p.row;
    places.push_back({at.row - 1, at.col});
  } else {
    places.push_back(at);
  }
}

void erase_last(std::vector<Place>& places) {
  const Place p = places.back();
  places.pop_back();
  Screen& s = screen();
  if (p.row < 1) return;  // scrolled off the top: nothing left to clear
  s.locate(p.row, p.col);
  s.print(" ");
  s.locate(p.row, p.col);
}

/// Takes the last typed character (all its UTF-8 bytes) off the line and the screen.
void erase_last_character(std::string& line, std::vector<Place>& places) {
  while (!line.empty() && (static_cast<uint8_t>(line.back()) & 0xC0) == 0x80) line.pop_back();
  if (!line.empty()) line.pop_back();
  erase_last(places);
}

/// What a typed line's reader does when the keyboard goes away (a hang-up).
enum class WithoutKeyboard { end_program, empty_line };

/// Reads keys from the keyboard stream until Enter. Trapped presses are taken
/// out of the stream by the key trapping and wait until after Enter.
std::string read_typed_line(WithoutKeyboard without_keyboard) {
  std::string line;
  std::vector<Place> places;
  for (;;) {
    KeyPress press;
    if (!next_stream_key(press)) {
      check_interrupt();
      if (!machine().has_keyboard()) {
        if (without_keyboard == WithoutKeyboard::end_program) end_without_keyboard();
        line.clear();  // as if Enter had been pressed on an empty line
        break;
      }
      idle(kIdleSeconds);
      continue;
    }
    const bool typed = press.unicode != 0 || (press.ch >= 32 && press.ch != 127);
    if (!typed && press.ch == kEnter) break;
    if (!typed && press.ch == kBackspace) {
      if (!places.empty()) erase_last_character(line, places);
    } else if (!typed && press.ch == kEscape) {
      while (!places.empty()) erase_last_character(line, places);
    } else if (typed && places.size() < kLongestLine) {
      // The line keeps the host's text (UTF-8); the screen shows the PC byte.
      line += press.unicode != 0 ? utf8(press.unicode)
                                 : utf8(cp437_to_unicode(static_cast<uint8_t>(press.ch)));
      echo(static_cast<char>(press.ch), places);
    }
  }
  screen().line_end();
  return line;
}

/// Splits a typed line into its comma-separated items; false when a quoted
/// item has something other than blanks before the next comma.
bool split_items(const std::string& line, std::vector<std::string>& items) {
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::string item;
    if (i < line.size() && line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) {
        item = line.substr(i + 1);
        i = line.size();
      } else {
        item = line.substr(i + 1, close - i - 1);
        i = close + 1;
        while (i < line.size() && line[i] == ' ') ++i;
        if (i < line.size() && line[i] != ',') return false;
      }
    } else {
      const std::size_t comma = line.find(',', i);
      const std::size_t end = comma == std::string::npos ? line.size() : comma;
      item = line.substr(i, end - i);
      item = std::string(trim_end(item));
      i = end;
    }
    items.push_back(item);
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

}  // namespace

void input_line(std::string_view prompt, bool question_mark, std::string& answer) {
  for (;;) {
    screen().print(prompt);
    if (question_mark) screen().print("? ");
    const std::string line = read_typed_line(WithoutKeyboard::end_program);
    std::vector<std::string> items;
    if (split_items(line, items) && items.size() == 1) {
      answer = items[0];
      break;
    }
    screen().print("Redo from start");
    screen().line_end();
  }
  boundary();  // presses trapped while the line was typed are served now
}

void line_input(std::string_view prompt, std::string& answer) {
  screen().print(prompt);
  // A prompt left open when the terminal hangs up ends as an empty line does,
  // so that a scan that outlives its terminal (nohup) goes on.
  answer = read_typed_line(WithoutKeyboard::empty_line);
  boundary();
}

std::string wait_for_key() {
  if (!machine().has_keyboard()) {  // nothing could ever end the wait
    machine().show(screen());
    return "";
  }
  for (;;) {
    std::string key = inkey();
    if (!key.empty()) return key;
    boundary();
    key = inkey();
    if (!key.empty()) return key;
    if (!machine().has_keyboard()) return "";  // the terminal has hung up
    idle(kIdleSeconds);
  }
}

}  // namespace korvel
