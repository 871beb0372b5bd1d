#include "platform/screen/terminal_view.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

void feed(ScreenModel& m, std::string_view cp437) { m.feed(std::as_bytes(std::span(cp437))); }

std::string trimmed(const ScreenModel& m, int row) {
  std::string s = m.row_text(row);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// The door's layout: output window 1..24, status bar on row 25, text at the window's foot.
struct Door {
  ScreenModel model{25};
  Door() {
    model.set_window(1, 24);
    bar();
    model.move_to({1, 24});
  }
  // Draws the status bar and puts the cursor back, as the door does after a clear screen.
  void bar() {
    Position p = model.cursor();
    model.move_to({1, 25});
    model.direct("  DVN 1.40  Status", 0x1E);
    model.move_to(p);
  }
};

TEST(TerminalView, StatusBarStaysOnTheLastRowOfAShortTerminal) {
  Door d;
  feed(d.model, "first\r\nsecond");
  for (int rows : {24, 20}) {
    TerminalView view(rows, true);
    ScreenModel terminal(rows);  // what the SysOp's terminal shows
    terminal.feed_utf8(view.update(d.model));
    EXPECT_EQ(trimmed(terminal, rows), "  DVN 1.40  Status") << rows;
    EXPECT_EQ(terminal.cell({3, rows}).attr, 0x1E);
    // The cursor's rows are in view just above the bar.
    EXPECT_EQ(trimmed(terminal, rows - 1), "second") << rows;
    EXPECT_EQ(terminal.cursor(), (Position{7, rows - 1})) << rows;
  }
}

TEST(TerminalView, FollowsTheCursorAndSendsOnlyChanges) {
  Door d;
  feed(d.model, "bottom line");
  TerminalView view(24, true);
  ScreenModel terminal(24);
  terminal.feed_utf8(view.update(d.model));
  EXPECT_EQ(view.update(d.model), "");  // nothing changed, nothing sent

  // A cleared window puts the cursor home: the view goes back to the model's top.
  feed(d.model, "\x1b[2Jtop line");
  d.bar();
  std::string change = view.update(d.model);
  terminal.feed_utf8(change);
  EXPECT_EQ(trimmed(terminal, 1), "top line");
  EXPECT_EQ(trimmed(terminal, 24), "  DVN 1.40  Status");
  // Only the changed rows went out: the status bar's row was not rewritten.
  EXPECT_EQ(change.find("DVN"), std::string::npos);

  // After another program wrote to the terminal, the whole view is drawn again.
  view.invalidate();
  ScreenModel fresh(24);
  fresh.feed_utf8("garbage everywhere");
  fresh.feed_utf8(view.update(d.model));
  EXPECT_EQ(trimmed(fresh, 1), "top line");
  EXPECT_EQ(trimmed(fresh, 24), "  DVN 1.40  Status");
}

TEST(TerminalView, CharactersAsTheLocaleWantsThem) {
  ScreenModel model(25);
  feed(model, "\xb3\x01");
  EXPECT_NE(TerminalView(24, true).update(model).find("\u2502\u263a"), std::string::npos);
  std::string raw = TerminalView(24, false).update(model);
  EXPECT_NE(raw.find("\xb3?"), std::string::npos);  // control glyphs never act on the terminal
}

}  // namespace
}  // namespace platform
