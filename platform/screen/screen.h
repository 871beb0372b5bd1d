// The model of the local text screen: cells of code page 437 characters with DOS attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct Position {
  int col = 1;  // 1..80
  int row = 1;  // 1..rows
  bool operator==(const Position&) const = default;
};

// Printable ASCII (20h to 7Eh): the plain text that writers to the screen pass on in runs.
inline bool is_ascii_glyph(uint8_t c) { return c >= 0x20 && c < 0x7F; }
// How many of the first bytes of `text` are printable ASCII.
size_t ascii_glyph_run(std::string_view text);

struct Cell {
  uint8_t ch = ' ';     // code page 437
  uint8_t attr = 0x07;  // DOS attribute: background << 4 | foreground, bit 7 blink
};

// An 80-column screen of DOS cells fed with code page 437 bytes the way
// the DOS console driver takes them: only "ESC [" sequences of the ANSI driver's set (cursor
// movement, erase, colour, save and restore of the cursor) are obeyed, other escape sequences and
// control bytes other than BEL, BS, HT, LF and CR are shown as their code page 437 glyphs, NUL
// is ignored, and a character written in column 80 moves the cursor on to the next line at once.
class ScreenModel {
 public:
  explicit ScreenModel(int rows);
  ~ScreenModel();
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  // Interprets code page 437 bytes with ANSI sequences (colour, cursor movement, erase).
  void feed(std::span<const std::byte> cp437);
  // For tests that watch a console: makes this object a VT terminal (libvterm's whole screen)
  // fed with UTF-8 text and every sequence a terminal takes; cell(), cursor() and row_text()
  // then read that terminal. Not for a model that feed() is also given. Defined in the tests'
  // library platform_vt, so that the programs do without libvterm.
  void feed_utf8(std::string_view utf8);

  // Direct video output in DOS attribute attr: no ANSI interpretation (ESC is a glyph), and the
  // colours that ANSI sequences set are untouched.
  void direct(std::string_view cp437, uint8_t attr);
  // Makes rows top..bottom the scroll region; the cursor stays where it was.
  void set_window(int top, int bottom);
  int window_top() const;
  int window_bottom() const;
  // Moves the cursor, held inside the screen.
  void move_to(Position p);
  // Deletes the line at the cursor row; the rows below it in the window move up one row.
  void delete_line();
  // move_to({1, row}), delete_line() and move_to(then) in one step, echoed in one piece.
  void delete_line_at(int row, Position then);

  // From now on appends to *sink what a terminal must receive to show the same screen: UTF-8
  // characters when utf8, else the code page 437 bytes. nullptr stops it.
  void set_echo(std::string* sink, bool utf8);
  // What brings a terminal to the model's window, cursor and colours (cells are not redrawn).
  std::string terminal_state() const;

  int rows() const;
  int cols() const { return 80; }
  Cell cell(Position p) const;
  Position cursor() const;
  // Row r as code page 437 bytes, trailing blanks kept (80 characters).
  std::string row_text(int r) const;

 private:
  // The VT terminal that feed_utf8() makes of this object.
  class Terminal {
   public:
    virtual ~Terminal() = default;
    virtual void feed(std::string_view utf8) = 0;
    virtual Cell cell(Position p) const = 0;
    virtual Position cursor() const = 0;
  };
  class VtTerminal;  // the one platform_vt builds

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<Terminal> terminal_;
};

}  // namespace platform
