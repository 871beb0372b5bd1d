// What the SysOp's terminal shows around the pack, and what a call that ends early leaves in the
// node directory: the status bar only on its row, the SysOp's diagnostics kept off the door's
// screen, and no mailbag left behind for a caller who is gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "tests/e2e/sample_board.h"
#include "tests/harness/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBar = "  DVN 1.40";
constexpr std::string_view kLastRead = "\"Last Message Number Read\" to ";
// ZDLE and the hex header of a Zmodem sender's first frame.
constexpr std::string_view kFirstFrame =
    "**\x18"
    "B00";

// A board whose caller has saved default areas, its programs first on PATH.
struct PackingBoard {
  PackingBoard() : sys(false, "", false) {}
  // `path_dir` first on PATH: the build's programs unless told otherwise.
  Launch launch(const std::string& path_dir = std::getenv("OMV_BIN")) const {
    Launch l = sys.launch();
    l.env.emplace_back("PATH", path_dir + ":" + std::getenv("PATH"));
    l.env.emplace_back("LANG", "C.UTF-8");
    return l;
  }
  // The node directory's files, by name.
  std::vector<std::string> node_files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(sys.node)) out.push_back(e.path().filename());
    return out;
  }
  bool has_file_ending(std::string_view end) const {
    for (const auto& f : node_files())
      if (f.ends_with(end)) return true;
    return false;
  }
  SampleBoard sys;
};

// The rows of the terminal that begin like the status bar.
std::vector<int> bar_rows(const std::string& received) {
  platform::ScreenModel terminal(25);
  terminal.feed_utf8(received);
  std::vector<int> rows;
  for (int r = 1; r <= 25; ++r)
    if (terminal.row_text(r).starts_with(kBar)) rows.push_back(r);
  return rows;
}

TEST(SysopScreenE2e, AfterPackingTheStatusBarIsOnlyOnTheLastRow) {
  PackingBoard board;
  Session s(board.launch());
  ASSERT_TRUE(s.wait_for_console("Press "));
  ASSERT_TRUE(s.type_on_console("\r"));
  ASSERT_TRUE(s.wait_for_console("(Y/N/L)"));
  EXPECT_EQ(bar_rows(s.console_received()), std::vector<int>{25});
  ASSERT_TRUE(s.type_on_console("y"));
  ASSERT_TRUE(s.wait_for_console(kLastRead));
  EXPECT_NE(s.console_received().find("LOCAL Users Can't Download!"), std::string::npos);
  EXPECT_EQ(bar_rows(s.console_received()), std::vector<int>{25});
  ASSERT_TRUE(s.type_on_console("n"));
  EXPECT_TRUE(s.expect_exit(1));
}

// Standard error is the terminal that shows the local screen: the diagnostics of start-up (no
// setup file) and of the pack (no archiver) wait until the door has given the terminal back.
TEST(SysopScreenE2e, DiagnosticsWaitOffTheScreenUntilTheTerminalIsGivenBack) {
  PackingBoard board;
  fs::remove(board.sys.node + "/DVNSETUP.CFG");
  // Only the transfer program: the archiver cannot be found.
  const std::string path = board.sys.root + "/path";
  fs::create_directories(path);
  fs::create_symlink(bin("DSZ"), path + "/DSZ");
  Session s(board.launch(path));
  ASSERT_TRUE(s.wait_for_console("Press "));
  ASSERT_TRUE(s.type_on_console("\r"));
  ASSERT_TRUE(s.wait_for_console("(Y/N/L)"));
  ASSERT_TRUE(s.type_on_console("y"));
  ASSERT_TRUE(s.wait_for_console("**ERROR** Executing external 'PKZIP' program"));
  // Without the mail packed, the call ends by itself.
  ASSERT_TRUE(s.wait_exit().has_value());
  const std::string& all = s.console_received();
  const size_t given_back = all.rfind("\x1b[r");
  ASSERT_NE(given_back, std::string::npos) << printable(all);
  const std::string drawn = all.substr(0, given_back);
  EXPECT_EQ(drawn.find("maildoor: "), std::string::npos) << printable(drawn);
  EXPECT_EQ(bar_rows(drawn), std::vector<int>{25});

  const std::string after = all.substr(given_back);
  const std::string setup =
      "maildoor: the setup file cannot be read (DVNSETUP.CFG: " + board.sys.node +
      "/DVNSETUP.CFG: No such file or directory); every setting keeps its "
      "default\r\n";
  const std::string archiver = "maildoor: PKZIP -a ";
  EXPECT_NE(after.find(setup), std::string::npos) << printable(after);
  EXPECT_NE(after.find(archiver), std::string::npos) << printable(after);
  EXPECT_LT(after.find(setup), after.find(archiver)) << printable(after);
}

// A remote call at 38400 bps on a socket, where the local call was.
Launch remote(const PackingBoard& board) {
  std::string drop = board.sys.read("NODE1/DORINFO1.DEF");
  drop.replace(drop.find("\r\n0 BAUD"), 8, "\r\n38400 BAUD");
  board.sys.write("NODE1/DORINFO1.DEF", drop);
  Launch l = board.launch();
  l.line = CallerLine::socket;
  return l;
}

// The caller goes once the mail is packed: the mailbag with the caller's mail goes with the
// bundle's files, unless it was kept to be fetched later.
TEST(SysopScreenE2e, AMailbagLeftByACallerWhoIsGoneIsRemovedUnlessItWasKept) {
  struct Case {
    const char* what;
    int how;  // the signal the BBS sends, or 0: the caller hangs up
    bool defer = false;
    bool sysop_saves = false;
    bool kept = false;
    bool during_download = false;
  };
  const Case cases[] = {
      {"the caller hangs up during the download", 0, false, false, false, true},
      {"the caller hangs up after a failed download", 0},
      {"SIGHUP after a failed download", SIGHUP},
      {"SIGTERM after a failed download", SIGTERM},
      {"the download deferred", 0, true, false, true},
      {"the SysOp saves it", 0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackingBoard board;
    Launch l = remote(board);
    if (c.defer)
      board.sys.write("NODE1/DVNSETUP.CFG", board.sys.read("NODE1/DVNSETUP.CFG") + "DEFER\r\n");
    if (c.sysop_saves) {
      // The drop file names the caller as the SysOp.
      std::string drop = board.sys.read("NODE1/DORINFO1.DEF");
      drop.replace(drop.find("Sam\r\nSysop"), 10, "Vera\r\nWeber");
      board.sys.write("NODE1/DORINFO1.DEF", drop);
    }
    Session s(l);
    ASSERT_TRUE(s.wait_for_caller("Press "));
    ASSERT_TRUE(s.send_as_caller("\r"));
    ASSERT_TRUE(s.wait_for_caller("Proceed? "));
    ASSERT_TRUE(s.send_as_caller("y"));
    ASSERT_TRUE(s.wait_for_caller("Upload ? (Y/N) "));
    ASSERT_TRUE(s.send_as_caller("n"));
    // The saved protocol sends at once; nobody receives on the caller's side.
    if (c.defer) {
      ASSERT_TRUE(s.wait_for_caller(kLastRead));
    } else if (c.during_download) {
      ASSERT_TRUE(s.wait_for_caller("Start the transfer protocol on your end now...\r\n"));
    } else {
      // The caller's end cancels the transfer once the sender's first frame has come.
      ASSERT_TRUE(s.wait_for_caller("Start the transfer protocol on your end now...\r\n"));
      ASSERT_TRUE(s.wait_for_caller(kFirstFrame));
      ASSERT_TRUE(s.send_as_caller(std::string(8, '\x18')));
      ASSERT_TRUE(s.wait_for_caller("Try Again? (Y/n) "));
    }
    if (c.sysop_saves) {
      ASSERT_TRUE(s.send_as_caller("Y"));
      ASSERT_TRUE(s.wait_for_caller("Enter the first character: "));
      ASSERT_TRUE(s.send_as_caller("S"));
      ASSERT_TRUE(s.wait_for_caller(kLastRead));
    }
    ASSERT_TRUE(board.has_file_ending(".ZXR"));
    if (c.how == 0)
      s.hang_up();
    else
      s.signal(c.how);
    const auto code = s.wait_exit();
    ASSERT_TRUE(code.has_value());
    EXPECT_TRUE(*code >= 101 && *code <= 103) << *code;
    EXPECT_EQ(board.has_file_ending(".ZXR"), c.kept) << testing::PrintToString(board.node_files());
    EXPECT_FALSE(board.has_file_ending(".OMV")) << testing::PrintToString(board.node_files());
  }
}

}  // namespace
}  // namespace e2e
