// The door's call in real processes: drop-file failures, carrier loss and the silent caller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"
#include "tests/harness/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// OMV_BIN must be set for the test run, because the result of getenv goes straight into a
// std::string, which takes no null pointer.
std::string bin(const char* name) { return std::string(std::getenv("OMV_BIN")) + "/" + name; }
std::string probe() { return std::string(std::getenv("OMV_BIN")) + "/../tests/tools/door_probe"; }

// A directory of its own for one test's door, removed with everything in it at the end. Declare
// the Node before the Session that runs in it: locals are destroyed in reverse order, so the
// session goes before its directory.
class Node {
 public:
  Node() { dir = platform::testing::make_temp_dir("node."); }
  ~Node() { fs::remove_all(dir); }
  void write(const std::string& name, const std::string& content) const {
    std::ofstream(dir + "/" + name, std::ios::binary) << content;
  }
  std::string read(const std::string& name) const {
    return platform::testing::slurp(dir + "/" + name);
  }
  bool exists(const std::string& name) const { return fs::exists(dir + "/" + name); }
  // The speed becomes the fifth line, just after the port, and is written as given: "0" makes the
  // call local, while "2400 BAUD,N,8,1" tests a speed with more text behind it.
  void drop_file(const char* speed) const {
    write("DORINFO1.DEF", std::string("The Hub\r\nAnn\r\nSysop\r\nCOM2\r\n") + speed +
                              "\r\n0\r\nJoe\r\nCaller\r\nTown\r\n1\r\n100\r\n45\r\n");
  }
  Launch launch(std::string program, CallerLine line) const {
    Launch l;
    l.program = std::move(program);
    l.cwd = dir;
    l.line = line;
    // Taken out so that settings in the tester's own shell cannot change what the door does.
    l.unset_env = {"KRNODE", "RA", "SUPER", "MAILDOOR_CONSOLE"};
    return l;
  }
  std::string dir;
};

TEST(CallE2e, DropFileFailuresExitAtOnce) {
  Node node;
  {
    Session s(node.launch(bin("maildoor"), CallerLine::none));
    EXPECT_TRUE(s.expect_exit(12));
    // The exit has already been waited for, so the text must be there by now and a wait of 0ms is
    // enough.
    EXPECT_TRUE(s.wait_for_console("**FATAL ERROR 2** - There is no 'DorInfo1.Def' file!", 0ms));
  }
  // The file now exists but stops after three lines, before the port, which gives code 99 instead
  // of the 12 for a file that is absent.
  node.write("DORINFO1.DEF", "The Hub\r\nAnn\r\nSysop\r\n");
  {
    Session s(node.launch(bin("maildoor"), CallerLine::none));
    EXPECT_TRUE(s.expect_exit(99));
    EXPECT_TRUE(s.wait_for_console("Invalid DORINFO1.DEF file...", 0ms));
  }
  EXPECT_FALSE(node.exists("SYSTEM.LOG"));
}

TEST(CallE2e, LocalCallShowsTheBannerAndWritesNothing) {
  Node node;
  node.drop_file("0");
  Session s(node.launch(bin("maildoor"), CallerLine::none));
  EXPECT_TRUE(s.wait_for_console("DVN Found Rev 5."));
  EXPECT_TRUE(s.wait_for_console("Local Access)"));
  // No BBS files at all: the exit information is the first thing missing.
  EXPECT_TRUE(s.wait_for_console("Unable to open 'ExitInfo.BBS' with Read/Write Access!"));
  EXPECT_TRUE(s.expect_exit(98));
  EXPECT_FALSE(node.exists("SYSTEM.LOG"));
}

TEST(CallE2e, CallerHangingUpWhileTheDoorWaits) {
  Node node;
  node.drop_file("2400 BAUD,N,8,1");
  // Left in the node's directory so that the checks at the end can show that losing the carrier
  // removes both files.
  node.write("BAT1MAIL.OMV", "loose");
  node.write("SUMMARY1.OMV", "loose");
  Session s(node.launch(probe(), CallerLine::socket));
  ASSERT_TRUE(s.wait_for_caller("\x1b[0;1;33;40m\x1b[2JREADY\r\n"));
  ASSERT_TRUE(s.send_as_caller("x"));
  // The echo shows that the key has been read, so the hang-up comes while the probe waits for the
  // next one.
  ASSERT_TRUE(s.wait_for_caller("<X>"));
  s.hang_up();
  EXPECT_TRUE(s.expect_exit(103));
  EXPECT_TRUE(s.wait_for_console("***ERROR*** CODE=103 -+- Carrier Lost!", 0ms));
  // Only the end of the log is compared, as the line opens with the date and time of the run.
  EXPECT_TRUE(node.read("SYSTEM.LOG").ends_with("  DVN ***ERROR*** CODE=103 -+- Carrier Lost!\r\n"))
      << printable(node.read("SYSTEM.LOG"));
  EXPECT_FALSE(node.exists("BAT1MAIL.OMV"));
  EXPECT_FALSE(node.exists("SUMMARY1.OMV"));
}

TEST(CallE2e, CallerHangingUpWhileTextIsSent) {
  Node node;
  node.drop_file("9600");
  Session s(node.launch(probe(), CallerLine::socket));
  ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
  ASSERT_TRUE(s.send_as_caller("S"));
  // Seeing the first stars proves that sending has begun, so the line drops during output and not
  // during a wait for a key.
  ASSERT_TRUE(s.wait_for_caller("****"));
  s.hang_up();
  auto code = s.wait_exit();
  ASSERT_TRUE(code.has_value());
  // Either code passes here, but not 103, which belongs to the loss during a wait for a key. That
  // is why wait_exit() is used, which hands back the code, and not expect_exit(), which takes a
  // single one.
  EXPECT_TRUE(*code == 101 || *code == 102) << *code;
  EXPECT_NE(node.read("SYSTEM.LOG").find(" -+- Carrier Lost!\r\n"), std::string::npos);
}

TEST(CallE2e, TelnetCallerGetsEveryByteAndItsCommandsAreNoKeys) {
  using namespace std::string_literals;
  Node node;
  node.drop_file("9600");
  Session s(node.launch(probe(), CallerLine::telnet));
  ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
  // Among the keys: offers the door never asked for, a terminal type and a window size, a
  // no-operation, and the two end-of-line pairs that are one CR each.
  ASSERT_TRUE(s.send_raw_as_caller(
      "\xff\xfb\x18\xff\xfb\x1fx\xff\xfa\x18\x00VT100\xff\xf0\xff\xfa\x1f\x00\x50\x00\x19"
      "\xff\xf0\xff\xf1\r\0\r\nB"s));
  ASSERT_TRUE(s.wait_for_caller("<B>"));
  // B makes the probe send all 256 values before its echo. They include 255, which telnet doubles
  // on the wire and which must count once here. In this run "<" is followed by "=", so the wait
  // for "<B>" cannot end inside it.
  std::string every;
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  EXPECT_EQ(printable(s.caller_received()),
            printable("\x1b[0;1;33;40m\x1b[2JREADY\r\n<X><\r><\r>" + every + "<B>"));
  s.hang_up();
  EXPECT_TRUE(s.expect_exit(103));
}

TEST(CallE2e, SilentCallerIsWarnedThenTimedOutAcrossMidnight) {
  Node node;
  node.drop_file("2400");
  Launch l = node.launch(probe(), CallerLine::socket);
  // The door's clock runs sixty times as fast: midnight comes after 1.5 real seconds and the three
  // minutes are over after 3, at about 00:01:30. The 20s limits are real time and leave ample
  // room.
  l.prefix = faketime("@2026-12-20 23:58:30 x60");  // the wait's three minutes pass midnight
  Session s(l);
  ASSERT_TRUE(s.wait_for_caller("READY\r\n", 20s));
  EXPECT_TRUE(s.wait_for_caller("\a\a\a\a\n\r\r***ERROR*** -=> Input Timed Out!\r\n\a", 20s));
  EXPECT_TRUE(s.expect_exit(69, 20s));
  // Comparing all that was received shows that nothing else was sent between READY and the
  // warning.
  EXPECT_EQ(printable(s.caller_received()),
            printable("\x1b[0;1;33;40m\x1b[2JREADY\r\n\a\a\a\a\n\r\r***ERROR*** -=> Input Timed "
                      "Out!\r\n\a"));
  std::string log = node.read("SYSTEM.LOG");
  // The entry must carry the new day, and "00:0" leaves the last digit of the minute open.
  EXPECT_TRUE(log.starts_with("21-Dec-26 00:0")) << printable(log);
  EXPECT_TRUE(log.ends_with("  DVN ***ERROR*** -=> Input Timed Out!\r\n")) << printable(log);
}

}  // namespace
}  // namespace e2e
