/*
 * Widens a step's times by pre-roll and tail, then trims only the end.
 */
#include "audio/clip_span.h"

namespace korvel {

ClipSpan clip_span(double began, double ended, double longest) {
  ClipSpan span{began - kClipPreroll, ended + kClipTail, false};
  if (span.to - span.from > longest) {
    span.to = span.from + longest;
    span.cut = true;
  }
  return span;
}

}  // namespace korvel
