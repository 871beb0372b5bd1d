// The door brought up on a sample BBS system: the BBS data, the message base, the setup file and
// the log, and the failures that end start-up at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/sample_board.h"
#include "tests/harness/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

using SampleSystem = SampleBoard;

// Runs one call on each kind of system, with a fresh board per row so that neither run sees the
// other's files. The tag is what the door prints before its revision, and the log path is relative
// to the board's root.
TEST(StartupE2e, LocalCallGetsThroughStartUpOnBothKindsOfSystem) {
  struct Case {
    bool ra;
    const char* tag;
    const char* log;  // where the log lands, under the drive
  };
  for (const Case& c : {Case{false, "DVN", "NODE1/SYSTEM.LOG"}, Case{true, "MVN", "RA/RA.LOG"}}) {
    SCOPED_TRACE(c.tag);
    SampleSystem sys(c.ra);
    // The node folder comes from the "cd " line the builder prints. If it is empty, the launch
    // below would have no board folder to run in, so the test stops here.
    ASSERT_FALSE(sys.node.empty());
    Session s(sys.launch());
    EXPECT_TRUE(s.wait_for_console(std::string(c.tag) + " Found Rev 5."));
    EXPECT_TRUE(s.wait_for_console("Local Access)"));
    // The message base's statistics show that the headers were opened.
    EXPECT_TRUE(s.wait_for_console("80% = "));
    // Past start-up the new caller is welcomed and may decline.
    EXPECT_TRUE(s.wait_for_console(" << - Welcome, "));
    EXPECT_TRUE(s.wait_for_console("(Y/N) ? "));
    // The exit check depends on this key, because the door is waiting at its question. An
    // assertion therefore ends the test if the key cannot be sent.
    ASSERT_TRUE(s.type_on_console("n"));
    EXPECT_TRUE(s.expect_exit(0));
    EXPECT_TRUE(fs::exists(sys.root + "/" + c.log)) << c.log;
  }
}

// Each row builds a complete board, takes away one file and then launches, so the exit code and
// text can only come from that one loss.
TEST(StartupE2e, MissingBbsFilesEndStartUpAtOnceWithTheirTexts) {
  struct Case {
    const char* remove;  // under the drive
    bool ra;
    int code;
    const char* text;
  };
  for (const Case& c : {
           Case{"NODE1/EXITINFO.BBS", false, 98,
                "E r r o r  9 8 - Unable to open 'ExitInfo.BBS' with Read/Write Access!"},
           Case{"NODE1/CONFIG.BBS", false, 85, "Can't find CONFIG.BBS file..."},
           Case{"RA/CONFIG.RA", true, 86, "Can't find CONFIG.RA file..."},
           Case{"NODE1/MSGHDR.BBS", false, 14,
                "E r r o r  14  -  Unable to open 'MSGHDR.BBS' with Read/Write Access!"},
       }) {
    SCOPED_TRACE(c.remove);
    SampleSystem sys(c.ra);
    // fs::remove returns false when there was nothing to remove, so a mistyped path or a wrong ra
    // flag fails here instead of starting the door on an intact system.
    ASSERT_TRUE(fs::remove(sys.root + "/" + c.remove));
    Session s(sys.launch());
    EXPECT_TRUE(s.wait_for_console(c.text));
    EXPECT_TRUE(s.expect_exit(c.code));
    // Start-up failures come before the log is opened.
    EXPECT_FALSE(fs::exists(sys.root + "/NODE1/SYSTEM.LOG"));
    EXPECT_FALSE(fs::exists(sys.root + "/RA/RA.LOG"));
  }
}

TEST(WelcomeE2e, NewCallerWhoDeclinesLeavesNoBundleFiles) {
  SampleSystem sys(false);
  Session s(sys.launch());
  EXPECT_TRUE(s.wait_for_console(">> Dunvane 1.40 << - Welcome, "));
  EXPECT_TRUE(s.wait_for_console("Low Message = 1; High Message = "));
  EXPECT_TRUE(s.wait_for_console("Dunvane (DVN) allows you to download\r\n"));
  EXPECT_TRUE(s.wait_for_console("Do you want to use the Dunvane (Y/N) ? "));
  // Checked while the door waits for the answer. It shows that the file existed, so its absence
  // after the exit means it was removed, not that it was never made.
  EXPECT_TRUE(fs::exists(sys.root + "/NODE1/BAT1MAIL.OMV"));
  // Two keys in one go: x is no valid answer and gets only the bell, then n is taken and echoed as
  // a capital, which gives the "\aN" awaited next.
  ASSERT_TRUE(s.type_on_console("xn"));
  EXPECT_TRUE(s.wait_for_console("\aN"));
  EXPECT_TRUE(s.expect_exit(0));
  for (const char* name : {"BAT1MAIL.OMV", "MAIL1IDX.OMV", "SUMMARY1.OMV"})
    EXPECT_FALSE(fs::exists(sys.root + "/NODE1/" + name)) << name;
  EXPECT_TRUE(fs::exists(sys.root + "/NODE1/SYSTEM.LOG"));
}

TEST(WelcomeE2e, NewCallerWhoAcceptsGetsTheBulletinInTheSummary) {
  SampleSystem sys(false);
  // Must be written before the launch. The last byte, 0x1A, is the DOS end-of-file mark; the check
  // at the end compares only the two lines before it.
  sys.write("NODE1/TARVO.BBS", "Board news\r\nline two\r\n\x1a");
  Session s(sys.launch());
  EXPECT_TRUE(s.wait_for_console("(Y/N) ? "));
  ASSERT_TRUE(s.type_on_console("y"));
  EXPECT_TRUE(
      s.wait_for_console("Y\r\n\nYou can read 'public' messages for the public groups and any\r\n"
                         "private groups to which you belong, plus all your private mail.\r\n\n"));
  EXPECT_TRUE(s.wait_for_console("Scanning message headers..."));
  // Ctrl-C at the area selection ends at once, leaving the bundle's files for a look.
  ASSERT_TRUE(s.type_on_console("\rCA\x03"));
  EXPECT_TRUE(s.expect_exit(255));
  EXPECT_TRUE(sys.read("NODE1/SUMMARY1.OMV").starts_with("Board news\r\nline two\r\n"))
      << printable(sys.read("NODE1/SUMMARY1.OMV"));
}

TEST(WelcomeE2e, TheSysOpGetsFastAccessWithoutAQuestion) {
  SampleSystem sys(true, "Sam Sysop");
  Session s(sys.launch());
  EXPECT_TRUE(s.wait_for_console(">> Morvane 1.40 << - Welcome, Sam!"));
  EXPECT_TRUE(s.wait_for_console("MVN Fast Access...\r\n\n"));
  EXPECT_TRUE(s.wait_for_console("Scanning message headers..."));
  ASSERT_TRUE(s.type_on_console("\rq"));
  EXPECT_TRUE(s.expect_exit(0));
  // Searched after the exit, so a question asked at any point of the call would be found, not just
  // one before the scan.
  EXPECT_EQ(s.console_received().find("(Y/N) ?"), std::string::npos);
}

TEST(WelcomeE2e, ABundleFileThatCannotBeCreatedEndsTheDoor) {
  struct Case {
    const char* name;
    int code;
    const char* text;
  };
  for (const Case& c : {
           // The number in the text is not the exit code here: the message says 5 while the door
           // exits with 15, so both are compared separately.
           Case{"BAT1MAIL.OMV", 15, "E r r o r  5  -  Unable to open 'BAT1MAIL.OMV' for output!"},
           Case{"MAIL1IDX.OMV", 25, "Ouch!  I can't seem to create a MAIL1IDX.OMV file"},
       }) {
    SCOPED_TRACE(c.name);
    SampleSystem sys(false);
    // A folder of the same name stops the file from being created even when the tests run as root,
    // which removing write permission would not.
    fs::create_directory(sys.root + "/NODE1/" + c.name);  // in the way of the file
    Session s(sys.launch());
    EXPECT_TRUE(s.wait_for_console(c.text));
    EXPECT_TRUE(s.expect_exit(c.code));
  }
}

}  // namespace
}  // namespace e2e
