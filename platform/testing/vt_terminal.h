// A VT terminal for tests (libvterm's whole screen), to check what a real terminal shows when it
// is fed what the console sends it.
#pragma once

#include <vterm.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/screen.h"

namespace platform::testing {

class VtTerminal {
 public:
  explicit VtTerminal(int rows) : rows_(rows), vt_(vterm_new(rows, 80)) {
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(
        vt_, [](const char*, size_t, void*) {}, nullptr);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~VtTerminal() { vterm_free(vt_); }
  VtTerminal(const VtTerminal&) = delete;
  VtTerminal& operator=(const VtTerminal&) = delete;

  // UTF-8 text with the terminal's control sequences.
  void feed(std::string_view utf8) { vterm_input_write(vt_, utf8.data(), utf8.size()); }

  // The cell as a DOS screen would hold it: code page 437 character and attribute.
  Cell cell(Position p) const {
    Cell out;
    VTermScreenCell c{};
    if (!vterm_screen_get_cell(screen_, VTermPos{p.row - 1, p.col - 1}, &c)) return out;
    out.ch = c.chars[0] == 0 ? ' ' : unicode_to_cp437(c.chars[0]);
    uint8_t fg = dos_colour(c.fg, 7);
    uint8_t bg = dos_colour(c.bg, 0) & 7;
    if (c.attrs.bold) fg |= 8;
    if (c.attrs.reverse) {
      uint8_t bright = fg & 8;
      std::swap(fg, bg);
      fg = static_cast<uint8_t>((fg & 7) | bright);
      bg &= 7;
    }
    out.attr = static_cast<uint8_t>(bg << 4 | fg | (c.attrs.blink ? 0x80 : 0));
    return out;
  }
  Position cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return Position{p.col + 1, p.row + 1};
  }
  std::string row_text(int r) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) s.push_back(static_cast<char>(cell(Position{c, r}).ch));
    return s;
  }
  int rows() const { return rows_; }

 private:
  static uint8_t dos_colour(const VTermColor& c, uint8_t fallback) {
    static constexpr uint8_t kAnsiDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if ((c.type & VTERM_COLOR_DEFAULT_MASK) != 0 || !VTERM_COLOR_IS_INDEXED(&c)) return fallback;
    if (c.indexed.idx >= 16) return fallback;
    return static_cast<uint8_t>(kAnsiDos[c.indexed.idx & 7] | (c.indexed.idx & 8));
  }

  int rows_;
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace platform::testing
