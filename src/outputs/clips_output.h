// The audio setting's output: the receiver's sound captured all the time the
// scan runs, and a clip of every hit written as Ogg Opus into the clips
// folder (a folder a day), off the scan's thread. Each clip written is told to
// the other outputs (a clip record); a clip whose sound is not there (the
// sound server was gone) or cannot be written (a full disk) is counted lost,
// said once on row 24 and at the end on standard error.
#pragma once

#include <memory>
#include <string>

#include "audio/sample_ring.h"
#include "outputs/output.h"

namespace korvel {

/// The longest clip unless the clip_max setting says otherwise, in seconds.
inline constexpr double kClipMaxDefault = 120;

/// Opens the audio setting's source (`value`) and the clips folder; false
/// with the message when either cannot be used (and the sources there are).
bool open_clips_output(const std::string& value, OpenOutput& out, std::string& message);

/// The ring the audio setting's source fills, once its output is open (the
/// stream sends from it); null without the audio setting.
std::shared_ptr<SampleRing> audio_capture();

/// The folder clips go to: the clips setting, else clips/ beside the journal,
/// else clips/ in the current folder.
std::string clips_folder();

/// "" when the clip_max setting is unset or 5..3600 seconds, else why not.
std::string clip_max_problem();

}  // namespace korvel
