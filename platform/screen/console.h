// The SysOp's local console: a model of the DOS text screen, shown on a terminal when there is one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/screen/screen.h"

namespace platform {

// A DOS key result: the character (0 for a key that has only a scan code) and the scan code.
struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

// Everything the door does to its local screen and keyboard. Rows and columns count from 1.
class Console {
 public:
  virtual ~Console() = default;

  // FOSSIL 13h: one code page 437 character, ANSI sequences interpreted, at the cursor.
  virtual void put(std::byte c) = 0;
  // The same for each byte of `cp437` in turn.
  virtual void put_text(std::string_view cp437) {
    for (char c : cp437) put(static_cast<std::byte>(c));
  }
  // Direct console output in the current colours at the cursor, inside the output window.
  virtual void direct(std::string_view text) = 0;
  // Sets the text colour (DOS 0-15) and background (DOS 0-7) for direct output.
  virtual void set_colour(uint8_t foreground, uint8_t background) = 0;
  // Makes rows top..bottom (full width) the output window; text scrolls inside it.
  virtual void set_window(int top, int bottom) = 0;
  virtual Position cursor() const = 0;
  virtual void move_to(Position p) = 0;
  // Deletes the line at the cursor row; the rest of the window moves up one row.
  virtual void delete_line() = 0;
  // Deletes line `row` and puts the cursor at `then`, as move_to({1, row}), delete_line() and
  // move_to(then) do: the status-row guard does so after every line of a long listing.
  virtual void delete_line_at(int row, Position then) {
    move_to({1, row});
    delete_line();
    move_to(then);
  }
  // A waiting local key, if any (FOSSIL 0Dh and 0Eh); never blocks.
  virtual std::optional<Key> key() = 0;
  // Screen rows as the BIOS count plus one: 25, 43, 50 or 60.
  virtual int rows() const = 0;
  // Sends pending output to the terminal.
  virtual void flush() = 0;
  // Gives the terminal back as it was found (modes, colours, scroll region), e.g. before a
  // program that writes to it runs; also done by the destructor and at exit.
  virtual void restore() = 0;
  // Takes the terminal again after restore(): raw keys, the model's window, cursor and colours.
  virtual void resume() = 0;
  // The screen as the door last left it.
  virtual const ScreenModel& screen() const = 0;
  // What a program the door starts gets as its keyboard and its screen: the console's
  // descriptors, or -1 for none (scripted keys are the door's, never a program's).
  virtual int program_in_fd() const { return -1; }
  virtual int program_out_fd() const { return -1; }
};

// The console on a terminal (or none: out_fd -1 drops output, in_fd -1 gives no keys).
// When in_fd is not a terminal its bytes are the keys (LF and CR LF are Enter too), and after its
// end no key comes. The descriptors stay the caller's: the console does not close them.
std::unique_ptr<Console> make_console(int in_fd, int out_fd);

// Gives back every terminal a live console has taken (for an ending that skips destructors;
// it also runs at exit by itself).
void restore_all_consoles();

// A console with only the screen model and scripted keys, for tests.
class FakeConsole;

}  // namespace platform
