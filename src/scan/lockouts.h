// The scan's lockouts (the lockout setting): the plan's frequencies that the
// lockout file or the `l` key locked out are skipped, not tuned, queried or
// logged. The count of them stands on row 25, columns 29 to 40 of every page,
// room the status screen leaves to the pass field's longest number. Lines that
// another korvel appends to the file count from the step after they appear.
#pragma once

#include <string>

#include "control/state.h"

namespace korvel {

/// Takes the machine's lockout file (none: lockouts stay off), marks the
/// plan's frequencies it covers with a lockout record each, and shows the count.
void start_lockouts(const FrequencyTable& F, float count, float top_page);
bool lockouts_on();
/// True when entry i of the plan is locked out.
bool locked_out(int i);
/// True when every frequency of the plan is locked out (and there is one).
bool all_locked_out();
/// Takes what another korvel sharing the file appended: the plan's entries it
/// covers are locked out from here on. One stat(2) while the file is unchanged.
void look_for_added_lockouts(float top_page);
/// The `l` key: locks the frequency out, appends its line to the file and
/// tells the observers (`source`: "key", or "command" from the broker);
/// nothing when it is locked out already, by this run or by a line the file
/// gained meanwhile.
void lock_out_by_key(float khz, float top_page, const char* source = "key");
/// The count on every page again (a scrolled row 25 may have taken it).
void show_lockout_count(float top_page);
/// The row-24 text while every frequency is locked out (38 characters).
extern const std::string kAllLockedOutMessage;
/// Forgets everything (program start; tests).
void reset_lockouts();

}  // namespace korvel
