// The door from the caller's side, once start-up is done: the message base's text files, the
// bundle files, the welcome, the bulletin and the new uploads, then the mail and the menu.
#pragma once

#include <cstdint>
#include <functional>

namespace maildoor {

struct Door;

// The first message number that counts as new: one past last_read, at least low_number, and for
// a caller new to the door no later than new_user_mark (when there is one).
uint16_t first_new_number(uint16_t last_read, uint16_t low_number, uint16_t new_user_mark);

// The group counts after the area check: the new messages of every open area with a tag, on
// the screen and in the summary.
void show_group_counts(Door& door);

// The caller's default groups with the protocol and packer, and the question whether to pack
// them at once; a caller without saved defaults gets neither.
void offer_default_groups(Door& door);

// What the main menu's items lead to. Upload and configure come back to the menu; the pack ends
// the call.
struct MenuActions {
  std::function<void(Door&)> upload;
  std::function<void(Door&)> configure;
  std::function<void(Door&)> pack;
};

// The main menu, shown again after each item that comes back, until the caller packs or quits
// (Q ends with 0, or 2 after a reply upload, once the files are cleaned up).
[[noreturn]] void main_menu(Door& door, const MenuActions& actions);

// Runs the main flow after start-up; every way out ends the call.
[[noreturn]] void run_main_flow(Door& door);

}  // namespace maildoor
