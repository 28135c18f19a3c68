// Where a hit's clip lies in time: from its step's start, a little before
// (the pre-roll), to the end of its hold or dwell, a little after (the tail),
// and no longer than the longest clip.
#pragma once

namespace korvel {

inline constexpr double kClipPreroll = 0.5;  ///< seconds before the step began
inline constexpr double kClipTail = 0.5;     ///< seconds after the squelch was last open

struct ClipSpan {
  double from = 0;  ///< monotonic seconds
  double to = 0;
  bool cut = false;  ///< longer than the longest clip: its end was cut off
};

/// The clip of a hit told at time `now` (monotonic seconds): a step of `dwell`
/// seconds, or a hold whose squelch was open for `on_air` seconds and then
/// closed for up to `resume` seconds; at most `longest` seconds.
ClipSpan clip_span(double now, double dwell, bool held, double on_air, double resume,
                   double longest);

}  // namespace korvel
