#include "control/standing_notice.h"

#include <cstddef>

#include "control/keys_line.h"
#include "platform/console.h"

namespace korvel {
namespace {

constexpr double kShownSeconds = 2;
constexpr std::size_t kWidth = 38;  ///< the closed line's width: the KEYS reminder stays

}  // namespace

void StandingNotice::start(std::string text, double now) {
  text.resize(kWidth, ' ');
  text_ = std::move(text);
  until_ = now + kShownSeconds;
}

void StandingNotice::show_while_standing(double now) const {
  if (now >= until_) return;
  color(0, 3);
  show_row_notice(text_);
  color(7, 0);
}

}  // namespace korvel
