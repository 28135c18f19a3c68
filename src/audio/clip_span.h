// Where a hit's clip lies in time: from its step's start, a little before
// (the pre-roll), to the end of its hold or dwell, a little after (the tail),
// and no longer than the longest clip.
#pragma once

namespace korvel {

inline constexpr double kClipPreroll = 0.5;  ///< seconds before the step began
inline constexpr double kClipTail = 0.5;     ///< seconds after the hold or the dwell ended

struct ClipSpan {
  double from = 0;  ///< monotonic seconds
  double to = 0;
  bool cut = false;  ///< longer than the longest clip: its end was cut off
};

/// The clip of a step that began at `began` and whose hit (or hold) ended at
/// `ended` (monotonic seconds), at most `longest` seconds.
ClipSpan clip_span(double began, double ended, double longest);

}  // namespace korvel
