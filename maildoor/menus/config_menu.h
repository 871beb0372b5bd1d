// The configuration menu: the caller's default transfer protocol and packer, five option
// switches, and the way to the area selection. Every change is saved at once.
#pragma once

#include "maildoor/menus/menu_context.h"

namespace maildoor {
struct Caller;
}

namespace maildoor::menus {

// Runs the menu until the caller presses M, changing the caller's record in place and saving it
// after every change.
void configuration_menu(Caller& caller, MenuContext& ctx);

}  // namespace maildoor::menus
