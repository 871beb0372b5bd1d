// The caller's line in a real child process: carrier loss, signals and lines that cannot open.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Carrier loss must show within a second; the limit only keeps a broken build from hanging.
constexpr Millis kLossLimit = 5000ms;

Launch peer(const char* mode, CallerLine line) {
  Launch l;
  l.program = ECHO_PEER;
  l.args = {mode};
  l.line = line;
  l.unset_env = {"MAILDOOR_LINE"};
  return l;
}

TEST(LineE2e, CallerHangingUpEndsTheCallOnEveryKindOfLine) {
  for (CallerLine kind : {CallerLine::socket, CallerLine::pty}) {
    SCOPED_TRACE(kind == CallerLine::socket ? "socket" : "pty");
    Session s(peer("echo", kind));
    ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
    ASSERT_TRUE(s.send_as_caller("hi"));
    ASSERT_TRUE(s.wait_for_caller("hi"));
    s.hang_up();
    // Exit 3, not death by SIGPIPE (141): the peer writes to the hung-up line once more.
    EXPECT_TRUE(s.expect_exit(3, kLossLimit));
    EXPECT_TRUE(s.wait_for_console("CARRIER LOST\r\n", 0ms));
  }
}

TEST(LineE2e, StdioLineOnATerminalLosesCarrierWhenTheTerminalCloses) {
  Session s(peer("echo", CallerLine::none));
  ASSERT_TRUE(s.wait_for_console("READY\r\n"));
  ASSERT_TRUE(s.type_on_console("ok"));
  ASSERT_TRUE(s.wait_for_console("ok"));
  s.close_console();
  EXPECT_TRUE(s.expect_exit(3, kLossLimit));
}

TEST(LineE2e, HangUpSignalsCountAsCarrierLoss) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Session s(peer("echo", CallerLine::socket));
    ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
    s.signal(sig);
    EXPECT_TRUE(s.expect_exit(3, kLossLimit));
    EXPECT_TRUE(s.wait_for_console("CARRIER LOST\r\n", 0ms));
  }
}

TEST(LineE2e, LinesThatCannotBeOpenedFailTake) {
  struct Case {
    const char* line;
    bool stdin_closed;
  };
  for (const Case& c : std::vector<Case>{{"fd:9", false},  // not open in the child
                                         {"/nonexistent/ttyS1", false},
                                         {"telnet:3", false},
                                         {"stdio", true}}) {
    SCOPED_TRACE(c.line);
    Launch l = peer("take", CallerLine::none);
    l.env = {{"MAILDOOR_LINE", c.line}};
    l.stdin_closed = c.stdin_closed;
    Session s(l);
    EXPECT_TRUE(s.expect_exit(1));
    EXPECT_EQ(s.console_received(), "TAKE FAILED\r\n");
  }

  Launch ok = peer("take", CallerLine::socket);
  Session s(ok);
  EXPECT_TRUE(s.expect_exit(0));
  EXPECT_EQ(s.console_received(), "TAKE OK\r\n");
}

TEST(LineE2e, TelnetLineSpeaksTelnetOnTheInheritedSocket) {
  using namespace std::string_literals;
  Launch l = peer("echo", CallerLine::socket);
  l.env = {{"MAILDOOR_LINE", "telnet:3"}};
  Session s(l);
  // WILL BINARY, DO BINARY, WILL ECHO, WILL SGA, DO SGA come before the door's first text.
  ASSERT_TRUE(
      s.wait_for_caller("\xff\xfb\x00\xff\xfd\x00\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03READY\r\n"s));
  // The caller agrees, sends a terminal type and a doubled 0xFF among its keys.
  ASSERT_TRUE(
      s.send_as_caller("\xff\xfd\x00\xff\xfb\x00h\xff\xfa\x18\x00VT100\xff\xf0\xff\xff\r\0i"s));
  ASSERT_TRUE(s.wait_for_caller("h\xff\xff\ri"s));
  s.signal(SIGHUP);
  EXPECT_TRUE(s.expect_exit(3, kLossLimit));
  EXPECT_TRUE(s.wait_for_console("CARRIER LOST\r\n", 0ms));
}

}  // namespace
}  // namespace e2e
