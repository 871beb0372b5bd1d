// The door from the caller's side, once start-up is done: the message base's text files, the
// bundle files, the welcome, the bulletin and the new uploads, then the mail and the menu.
#pragma once

#include <cstdint>

namespace maildoor {

struct Caller;
struct CallState;

// The first message number that counts as new: one past last_read, at least low_number, and for
// a caller new to the door no later than new_user_mark (when there is one).
uint16_t first_new_number(uint16_t last_read, uint16_t low_number, uint16_t new_user_mark);

// The group counts after the area check: the new messages of every open area with a tag, on
// the screen and in the summary.
void show_group_counts(Caller& caller, CallState& state);

// The caller's default groups with the protocol and packer, and the question whether to pack
// them at once; a caller without saved defaults gets neither.
void offer_default_groups(Caller& caller, CallState& state);

// Runs the main flow after start-up; every way out ends the call.
[[noreturn]] void run_main_flow(Caller& caller, CallState& state);

}  // namespace maildoor
