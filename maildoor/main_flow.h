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

// Messages per minute left at this connection speed (0 is a local call).
unsigned message_rate(uint32_t baud);

// The most messages this call may pack: rate times minutes left for a caller (`Limit` for the
// SysOp's record 0, or when the product is negative), never above `Limit`.
uint16_t pack_allowance(uint16_t user_record_number, uint32_t baud, long minutes_left,
                        int16_t limit);

// What the main menu's items lead to. Upload and configure come back to the menu; the pack ends
// the call.
struct MenuActions {
  std::function<void(Door&)> upload;
  std::function<void(Door&)> configure;
  std::function<void(Door&)> pack;
};

// The main menu, shown again after each item that comes back, until the caller packs or quits
// (Q ends with 0, or 2 after a reply upload, once the files are cleaned up).
void main_menu(Door& door, const MenuActions& actions);

// Runs the main flow after start-up; every way out ends the call.
[[noreturn]] void run_main_flow(Door& door);

}  // namespace maildoor
