// The main menu: configure, pack, upload a reply, quit.
#pragma once

#include <functional>

#include "maildoor/bbsdata/door_user_file.h"

namespace maildoor {
struct Caller;
struct CallProgress;
}  // namespace maildoor

namespace maildoor::menus {

// What the main menu's items lead to. Upload and configure come back to the menu; the pack ends
// the call.
struct MenuActions {
  std::function<void(Caller&)> upload;
  std::function<void(Caller&)> configure;
  std::function<void(Caller&)> pack;
};

// What the menu reads: the caller's record (whether defaults are saved, which changes with a
// visit to the configuration) and how far the call has come (the fast pack, a reply received).
struct MainMenuContext {
  const bbsdata::DoorUser& user;
  CallProgress& progress;
};

// The main menu, shown again after each item that comes back, until the caller packs or quits
// (Q ends with 0, or 2 after a reply upload, once the files are cleaned up).
[[noreturn]] void main_menu(Caller& caller, MainMenuContext ctx, const MenuActions& actions);

}  // namespace maildoor::menus
