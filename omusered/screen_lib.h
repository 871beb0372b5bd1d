// The text-window screen library the editor runs on: titled pick lists with their own keys, the
// key help line on the bottom row, one-line questions, screen save and restore. The real one is
// ncurses (curses_screen.h).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omusered {

// What a key handler asks for: nullopt to go on, or an end of the list with this value (an exit
// code of the program, or kLeaveList).
using Outcome = std::optional<int>;
// Ends the list it was returned in as Esc does; the lists around it go on.
inline constexpr int kLeaveList = -1;

// Keys as the handlers see them; letters come upper-cased.
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyEnter = '\r';
inline constexpr int kKeyDel = 0x1001;
inline constexpr int kKeyIns = 0x1002;
inline constexpr int kKeyF3 = 0x1003;
// No line to act on: the list is empty.
inline constexpr size_t kNoLine = static_cast<size_t>(-1);

struct PickList {
  int title = 0;  // text number
  int rows = 0;   // rows shown at most
  int width = 0;
  std::vector<std::string> lines;            // code page 437
  std::function<Outcome(size_t)> on_choose;  // Enter on a line; none: Enter does nothing
  // Any other key but the moving ones, Esc and F1, with the line the bar is on. The handler may
  // change `lines`: the list is drawn again from them, the bar kept on the same line as far as
  // the list still reaches.
  std::function<Outcome(int key, size_t line)> on_key;
};

class ScreenLib {
 public:
  virtual ~ScreenLib() = default;
  // Shows text `text` on the bottom row until another replaces it.
  virtual void key_help(int text) = 0;
  // Runs the list until Esc (nullopt) or until a handler asks for an end (its value).
  virtual Outcome pick(PickList& list) = 0;
  // Shows a one-line notice until a key is pressed.
  virtual void notice(std::string_view text) = 0;
  // Shows a one-line question and returns the key that answers it (as on_key sees keys).
  virtual int ask(std::string_view question) = 0;
  virtual void bell() = 0;
  virtual void save_screen() = 0;
  virtual void restore_screen() = 0;
  // Gives the terminal back; safe to call more than once.
  virtual void close() = 0;
};

}  // namespace omusered
