// The editor's screen library on ncurses: pick lists as menus in framed panels, the program's
// name on the top row, the key help line on the bottom row, F1 for the help file.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "omusered/screen_lib.h"

namespace omusered {

// Takes the terminal over, or nullptr when it cannot (no usable terminal). `help_file` finds
// OMUSERED.HLP each time F1 is pressed. A SIGTERM or SIGHUP ends every running list with the
// exit code 128 + the signal's number.
std::unique_ptr<ScreenLib> start_curses_screen(
    std::function<std::optional<std::string>()> help_file);

}  // namespace omusered
