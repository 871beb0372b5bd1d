// The local screen on a terminal with fewer rows than the screen model: the model's last row
// (the status bar) stays on the terminal's last row, and the rows above it show the part of the
// model's other rows that holds the cursor. The view is redrawn from the model's cells, row by
// changed row, so nothing the door sends needs its row numbers rewritten.
#pragma once

#include <string>
#include <vector>

#include "platform/screen/screen.h"

namespace platform {

class TerminalView {
 public:
  // A view of `terminal_rows` rows (at least 2), characters in UTF-8 when utf8, else as code
  // page 437 bytes.
  TerminalView(int terminal_rows, bool utf8);

  // The bytes that bring the terminal from what it last showed to the model's screen and
  // cursor.
  std::string update(const ScreenModel& model);
  // Forgets what the terminal shows (e.g. after another program wrote to it); the next update
  // clears and redraws the whole terminal.
  void invalidate();
  // The terminal row that shows model row `row`, or 0 when it is out of view.
  int terminal_row(int row, const ScreenModel& model) const;

 private:
  int rows_;
  bool utf8_;
  int offset_ = 0;  // model row offset_ + r is on terminal row r, for r below the last row
  bool drawn_ = false;
  std::vector<std::string> shown_;  // the bytes of each terminal row as last written
  Position cursor_{0, 0};           // where the terminal's cursor was left
};

}  // namespace platform
