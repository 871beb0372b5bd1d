/*
 * Checks the session harness by running a small echo peer and ordinary commands such as sh, sleep
 * and date under it. A case fills a Launch, lets the Session constructor start the program, then
 * trades bytes over the console or the caller's line. Each wait searches only past what earlier
 * waits on that stream matched, so the order of sends and waits matters, while the received
 * transcript still covers the session from its start.
 */
#include "tests/harness/harness.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// MAILDOOR_LINE is removed so that a value inherited from the test's own environment cannot give a
// local call a line.
Launch echo_peer(CallerLine line) {
  Launch l;
  l.program = ECHO_PEER;
  l.args = {"echo"};
  l.line = line;
  l.unset_env = {"MAILDOOR_LINE"};
  return l;
}

TEST(Harness, RemoteCallHasALineAndAConsole) {
  Session s(echo_peer(CallerLine::socket));
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_caller("READY\r\n"));
  ASSERT_TRUE(s.wait_for_console("CONSOLE READY\r\n"));
  // The s suffix keeps the NUL inside the string; as a plain literal the text would end after the
  // "a".
  ASSERT_TRUE(s.send_as_caller("a\0\xff\r\n"s));
  ASSERT_TRUE(s.wait_for_caller("a\0\xff\r\n"s));
  ASSERT_TRUE(s.type_on_console("k"));
  ASSERT_TRUE(s.wait_for_console("[k]"));
  ASSERT_TRUE(s.send_as_caller("q"));
  EXPECT_TRUE(s.expect_exit(7));
  EXPECT_EQ(s.caller_received(), "READY\r\na\0\xff\r\nBYE\r\n"s);
}

TEST(Harness, LocalCallRunsOnTheTerminal) {
  // With no MAILDOOR_LINE the peer's stdin and stdout, here the terminal, are its line.
  Session s(echo_peer(CallerLine::none));
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_console("READY\r\n"));
  ASSERT_TRUE(s.type_on_console("xy\r"));
  ASSERT_TRUE(s.wait_for_console("xy\r"));
  ASSERT_TRUE(s.type_on_console("q"));
  EXPECT_TRUE(s.expect_exit(7));
  // The exact comparison also shows that the terminal adds no echo of its own: "xy\r" appears once
  // and the "q" not at all.
  EXPECT_EQ(s.console_received(), "READY\r\nxy\rBYE\r\n");
}

TEST(Harness, WaitThatFailsShowsWhatArrived) {
  Session s(echo_peer(CallerLine::socket));
  ASSERT_TRUE(s.wait_for_caller("READY"));
  ASSERT_TRUE(s.send_as_caller("\x1b[A"));
  ASSERT_TRUE(s.wait_for_caller("[A"));
  // This wait runs out its whole limit, hence 200 ms in place of the default minute.
  auto missing = s.wait_for_caller("never sent", 200ms);
  EXPECT_FALSE(missing);
  EXPECT_NE(std::string(missing.message()).find("never sent"), std::string::npos);
  // A wait that failed must leave the session usable, so another exchange has to succeed before
  // the hang-up.
  ASSERT_TRUE(s.send_as_caller("zz"));
  ASSERT_TRUE(s.wait_for_caller("zz"));
  s.hang_up();
  auto closed = s.wait_for_caller("more");
  EXPECT_FALSE(closed);
  EXPECT_NE(std::string(closed.message()).find("closed"), std::string::npos) << closed.message();
}

TEST(Harness, ReportsProgramsThatCannotStart) {
  Launch l;
  l.program = "/nonexistent/program";
  Session s(l);
  auto started = s.started();
  EXPECT_FALSE(started);
  EXPECT_NE(std::string(started.message()).find("/nonexistent/program"), std::string::npos);
}

TEST(Harness, KillsAProgramThatOutlivesItsLimit) {
  Launch l;
  l.program = "sleep";
  l.args = {"60"};
  Session s(l);
  ASSERT_TRUE(s.started());
  pid_t pid = s.pid();
  EXPECT_EQ(s.wait_exit(200ms), std::nullopt);
  // Signal 0 only probes for the process. A zombie would still be found, so the failing call shows
  // that the child was reaped as well as killed.
  EXPECT_NE(kill(pid, 0), 0);  // killed and reaped
}

TEST(Harness, ExitCodesAndSignalsAreReported) {
  // The shell signals itself through $$; SIGTERM is 15, so the second script must report 143.
  for (auto [script, code] : std::vector<std::pair<const char*, int>>{
           {"exit 42", 42}, {"kill -TERM $$", 128 + SIGTERM}}) {
    Launch l;
    l.program = "sh";
    l.args = {"-c", script};
    Session s(l);
    EXPECT_TRUE(s.expect_exit(code)) << script;
  }
}

TEST(Harness, DirectoryEnvironmentAndWindowSizeReachTheProgram) {
  Launch l = echo_peer(CallerLine::socket);
  l.rows = 43;
  l.cols = 100;
  Session s(l);
  ASSERT_TRUE(s.wait_for_console("CONSOLE READY\r\n"));
  ASSERT_TRUE(s.type_on_console("s"));
  ASSERT_TRUE(s.wait_for_console("43x100\r\n"));
  s.resize(50, 80);
  ASSERT_TRUE(s.type_on_console("s"));
  ASSERT_TRUE(s.wait_for_console("50x80\r\n"));

  Launch sh;
  sh.program = "sh";
  sh.args = {"-c", "pwd; echo \"$GREETING\""};
  sh.cwd = "/tmp";
  sh.env = {{"GREETING", "hello there"}};
  Session t(sh);
  EXPECT_TRUE(t.expect_exit(0));
  // pwd and echo end their lines with a bare LF; the terminal's output processing turns each into
  // CR LF.
  EXPECT_EQ(t.console_received(), "/tmp\r\nhello there\r\n");
}

TEST(Harness, RunsUnderFaketime) {
  Launch l;
  // The clock starts at this time and runs on, so date has 30 seconds to print before the minute
  // checked below is over.
  l.prefix = faketime("@1999-12-31 23:59:30");
  l.program = "date";
  l.args = {"+%Y-%m-%d %H:%M"};
  Session s(l);
  ASSERT_TRUE(s.started());
  EXPECT_TRUE(s.wait_for_console("1999-12-31 23:59"));
  EXPECT_TRUE(s.expect_exit(0));
}

TEST(Harness, TheCallersProgramEndsWithoutDiscardingWhatItSentOnATerminalLine) {
  // lrzsz drains and flushes its terminal as it exits; on the terminal's master side that flush
  // discarded the bytes it had just written that the other side had not yet read, here the
  // sender's closing "OO", which the receiver then waited for through all its tries.
  platform::testing::TempDir sender;
  platform::testing::TempDir receiver;
  platform::testing::spill(sender / "REPLY.ZXR", "the caller's replies");
  Launch l;
  l.program = "sh";
  // The line arrives as descriptor 3, becomes rz's standard input and output, and is then closed
  // under its old number. With exec, rz replaces the shell, so the exit code is its own.
  l.args = {"-c", "exec rz -vvvv <&3 >&3 2>rz.log 3<&-"};
  l.cwd = receiver.path();
  l.line = CallerLine::pty;
  Session s(l);
  ASSERT_TRUE(s.started());
  EXPECT_EQ(s.run_as_caller({"sz", "REPLY.ZXR"}, sender.path()), 0);
  EXPECT_TRUE(s.expect_exit(0));
  EXPECT_EQ(platform::testing::slurp(receiver / "REPLY.ZXR"), "the caller's replies");
  const std::string log = platform::testing::slurp(receiver / "rz.log");
  // The file's content is complete before the closing "OO" is sent, so only the log can show that
  // the receiver got it.
  EXPECT_NE(log.find("ackbibi complete"), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
