#include "audio/clip_span.h"

namespace korvel {

ClipSpan clip_span(double now, double dwell, bool held, double on_air, double resume,
                   double longest) {
  // A hold is told when its squelch has stayed closed for the resume delay.
  const double began = now - dwell - (held ? on_air + resume : 0);
  ClipSpan span{began - kClipPreroll, now + kClipTail, false};
  if (span.to - span.from > longest) {
    span.to = span.from + longest;
    span.cut = true;
  }
  return span;
}

}  // namespace korvel
