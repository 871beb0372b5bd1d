/*
 * Turns a screen model into the bytes a shorter terminal needs. Each update picks the scroll
 * offset from the cursor, renders every terminal row to a string and sends just those that differ
 * from the string kept in shown_. It ends by placing the cursor.
 */
#include "platform/screen/terminal_view.h"

#include <algorithm>

#include "platform/screen/cp437.h"

namespace platform {
namespace {

constexpr uint8_t kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // DOS colour to ANSI, and back

// Starts from 0 so that bold or blink from the cell before does not linger. For example, 0x1E has
// foreground 14 and background 1, giving 0;1;33;44.
std::string sgr(uint8_t attr) {
  uint8_t fg = attr & 0x0F;
  uint8_t bg = (attr >> 4) & 0x07;
  return std::string("\x1b[0") + (fg & 8 ? ";1" : "") + (attr & 0x80 ? ";5" : "") + ";" +
         std::to_string(30 + kAnsiColour[fg & 7]) + ";" + std::to_string(40 + kAnsiColour[bg]) +
         "m";
}

}  // namespace

TerminalView::TerminalView(int terminal_rows, bool utf8)
    : rows_(std::max(terminal_rows, 2)), utf8_(utf8), shown_(static_cast<size_t>(rows_)) {}

void TerminalView::invalidate() { drawn_ = false; }

int TerminalView::terminal_row(int row, const ScreenModel& model) const {
  if (row == model.rows()) return rows_;
  int r = row - offset_;
  return r >= 1 && r < rows_ ? r : 0;
}

std::string TerminalView::update(const ScreenModel& model) {
  std::string out;
  if (!drawn_) {
    // Attributes are reset before the clear so that it uses default colours, and the scroll region
    // is dropped.
    out = "\x1b[0m\x1b[r\x1b[2J";
    cursor_ = Position{0, 0};
    std::fill(shown_.begin(), shown_.end(), std::string());
    drawn_ = true;
  }
  // The view follows the cursor: it scrolls down when the cursor goes below it, up when above.
  const int above = rows_ - 1;  // terminal rows for the model's rows above its last
  const int cursor_row = model.cursor().row;
  // A cursor on the status bar leaves the offset alone, as that row is shown wherever the view
  // stands.
  if (cursor_row < model.rows()) {
    // With 25 model rows on 20 terminal rows, above is 19, so a cursor on row 24 moves the offset
    // to 5 and rows 6 to 24 show.
    if (cursor_row > offset_ + above) offset_ = cursor_row - above;
    if (cursor_row <= offset_) offset_ = cursor_row - 1;
  }
  offset_ = std::clamp(offset_, 0, std::max(0, model.rows() - 1 - above));

  for (int r = 1; r <= rows_; ++r) {
    const int row = r == rows_ ? model.rows() : r + offset_;
    std::string line;
    // No cell has this value, so each row opens with its own colours and can be sent without the
    // rows before it.
    int attr = -1;
    for (int c = 1; c <= model.cols(); ++c) {
      Cell cell = model.cell(Position{c, row});
      if (cell.attr != attr) {
        attr = cell.attr;
        line += sgr(cell.attr);
      }
      if (utf8_) {
        append_utf8(line, cp437_to_unicode(cell.ch));
      } else {
        // Raw C0 bytes and DEL would act on the terminal.
        line.push_back(cell.ch < 0x20 || cell.ch == 0x7F ? '?' : static_cast<char>(cell.ch));
      }
    }
    std::string& shown = shown_[static_cast<size_t>(r - 1)];
    if (line == shown) continue;
    out += "\x1b[" + std::to_string(r) + ";1H" + line;
    shown = std::move(line);
  }
  Position p = model.cursor();
  int tr = terminal_row(p.row, model);
  if (tr == 0) tr = p.row <= offset_ ? 1 : rows_ - 1;
  const Position at{p.col, tr};
  // Writing a row moves the terminal's cursor, so any output needs the placement below even if the
  // model's cursor stayed put.
  if (out.empty() && at == cursor_) return out;
  cursor_ = at;
  out += "\x1b[0m\x1b[" + std::to_string(tr) + ";" + std::to_string(p.col) + "H";
  return out;
}

}  // namespace platform
