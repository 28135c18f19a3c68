// Input fields read from a file channel open for reading (channel 8), and the
// end-of-file test.
//
// Leading blanks are skipped. A text field runs to the next "," or line end
// (CR LF, CR or LF), its trailing blanks dropped; one that begins with a double
// quote runs to the next double quote. A number field ends at a blank, "," or
// line end; text that is not a number gives 0. Every failure goes through
// raise_error().
#pragma once

#include <string>

namespace korvel {

/// Reads one input field as text. At the end of the file raises 62 and leaves
/// the target unchanged.
void input_text_field(int channel, std::string& target);
/// Reads one input field as a number, stored as a single; not a number gives 0.
void input_number_field(int channel, float& target);
/// True when nothing remains to be read on the channel.
bool end_of_file(int channel);

}  // namespace korvel
