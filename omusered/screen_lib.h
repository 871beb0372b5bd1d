// The text-window screen library the editor runs on: titled pick lists, the key help line on the
// bottom row, a hot key, screen save and restore. The real one is ncurses (curses_screen.h).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omusered {

// What a key handler asks for: nullopt to go on, or an end of the program with this exit code.
using Outcome = std::optional<int>;

struct PickList {
  int title = 0;  // text number
  int rows = 0;   // rows shown at most
  int width = 0;
  std::vector<std::string> lines;            // code page 437
  std::function<Outcome(size_t)> on_choose;  // Enter on a line; none: Enter does nothing
};

class ScreenLib {
 public:
  virtual ~ScreenLib() = default;
  // Shows text `text` on the bottom row until another replaces it.
  virtual void key_help(int text) = 0;
  // Makes F3 call `handler` while any pick list runs; an empty handler removes the hot key.
  virtual void set_hot_key(std::function<Outcome()> handler) = 0;
  // Runs the list until Esc (nullopt) or until a handler asks for an end (its exit code).
  virtual Outcome pick(const PickList& list) = 0;
  // Shows a one-line notice until a key is pressed.
  virtual void notice(std::string_view text) = 0;
  virtual void save_screen() = 0;
  virtual void restore_screen() = 0;
  // Gives the terminal back; safe to call more than once.
  virtual void close() = 0;
};

}  // namespace omusered
