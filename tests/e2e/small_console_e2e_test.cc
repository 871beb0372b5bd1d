// The SysOp's screen on a terminal of fewer than 25 rows: the status bar stays on its last row,
// and what the caller receives does not depend on the SysOp's terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/screen/screen.h"
#include "platform/testing/file_bytes.h"
#include "tests/e2e/sample_board.h"

namespace e2e {
namespace {

std::string trimmed(const platform::ScreenModel& m, int row) {
  std::string s = m.row_text(row);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// The local call's screen as a terminal of `rows` rows shows it, at the first question.
TEST(SmallConsoleE2e, StatusBarOnTheLastRowOfA24RowTerminal) {
  SampleBoard board(false, "Nina Moreau");
  Launch l = board.launch();
  l.rows = 24;
  l.env.emplace_back("LANG", "C.UTF-8");
  Session s(l);
  ASSERT_TRUE(s.wait_for_console("(Y/N) ?"));
  platform::ScreenModel terminal(24);
  terminal.feed_utf8(s.console_received());
  EXPECT_TRUE(trimmed(terminal, 24).starts_with("  DVN 1.40")) << trimmed(terminal, 24);
  EXPECT_NE(trimmed(terminal, 24).find("Nina Moreau"), std::string::npos);
  EXPECT_TRUE(trimmed(terminal, 20).starts_with("Do you want to use")) << trimmed(terminal, 20);
  EXPECT_EQ(terminal.cursor(), (platform::Position{40, 20}));
  s.type_on_console("N");
  EXPECT_TRUE(s.wait_exit().has_value());
}

// A remote call of a caller new to the door who declines it, with the SysOp's terminal of
// `rows` rows.
std::string caller_bytes(int rows) {
  SampleBoard board(false, "Nina Moreau");
  std::string drop_path = board.node + "/DORINFO1.DEF";
  std::string drop = platform::testing::slurp(drop_path);
  // Line 5 is the speed: 0 for the sample's local call, 2400 makes it remote.
  size_t at = 0;
  for (int line = 1; line < 5; ++line) at = drop.find('\n', at) + 1;
  drop.replace(at, drop.find('\r', at) - at, "2400 BAUD,N,8,1");
  std::ofstream(drop_path, std::ios::binary | std::ios::trunc) << drop;

  Launch l = board.launch();
  l.rows = rows;
  l.line = CallerLine::socket;
  l.env.emplace_back("LANG", "C.UTF-8");
  Session s(l);
  EXPECT_TRUE(s.wait_for_caller("(Y/N) ?"));
  s.send_as_caller("N");
  EXPECT_TRUE(s.wait_exit().has_value());
  return s.caller_received();
}

TEST(SmallConsoleE2e, CallerBytesDoNotDependOnTheSysOpsTerminal) {
  std::string on_25 = caller_bytes(25);
  ASSERT_NE(on_25.find("Welcome, Nina!"), std::string::npos) << printable(on_25);
  EXPECT_EQ(caller_bytes(24), on_25);
  EXPECT_EQ(caller_bytes(20), on_25);
}

// Without any locale the screen goes out as code page 437 bytes; the SysOp is told so once the
// terminal is given back, and only then.
TEST(SmallConsoleE2e, NoteOnTheMissingLocaleAfterTheCall) {
  for (bool with_locale : {false, true}) {
    SampleBoard board(false, "Nina Moreau");
    Launch l = board.launch();
    for (const char* v : {"LANG", "LC_ALL", "LC_CTYPE"}) l.unset_env.emplace_back(v);
    if (with_locale) l.env.emplace_back("LANG", "C.UTF-8");
    Session s(l);
    ASSERT_TRUE(s.wait_for_console("(Y/N) ?"));
    s.type_on_console("N");
    ASSERT_TRUE(s.wait_exit().has_value());
    s.wait_for_console("\xff", std::chrono::milliseconds(200));  // whatever is left to read
    const std::string& got = s.console_received();
    size_t note = got.find("Note: no locale is set (LANG)");
    EXPECT_EQ(note != std::string::npos, !with_locale) << printable(got);
    if (note != std::string::npos) {
      EXPECT_TRUE(got.ends_with("see its line drawing.\r\n"));
    }
  }
}

}  // namespace
}  // namespace e2e
