/*
 * Checks the splitting of command tails and the running of real programs: exit codes, standard
 * streams, directory, failed starts and how children end. Output is caught in pipes or a file and
 * compared after run returns. The last two tests fork a process that plays the door and calls run
 * itself, so that it can be killed or signalled without ending the test; the child reports its pid
 * through a pipe, which also shows that it is running before the signal is sent.
 */
#include "platform/programs/programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "platform/line/line.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"

namespace platform {
namespace {

std::string read_text(const std::string& path) { return testing::slurp(path); }

TEST(CommandTail, SplitsAtBlanks) {
  EXPECT_EQ(split_command_tail("a  BAT1MAIL BAT1MAIL.OMV\tMAIL1IDX.OMV "),
            (std::vector<std::string>{"a", "BAT1MAIL", "BAT1MAIL.OMV", "MAIL1IDX.OMV"}));
  EXPECT_TRUE(split_command_tail("   ").empty());
}

TEST(Programs, RunsThroughPathWithoutAShell) {
  auto& p = system_programs();
  EXPECT_EQ(p.run("true", {}, {}), 0);
  EXPECT_EQ(p.run("false", {}, {}), 1);
  EXPECT_EQ(p.run("sh", {"-c", "exit 7"}, {}), 7);
  // Shell characters in an argument stay characters.
  EXPECT_EQ(p.run("test", {"a;b", "=", "a;b"}, {}), 0);
  // A missing program is an error of its own here, not the exit code 127 that a shell would give.
  EXPECT_EQ(p.run("no-such-program-here", {}, {}).error(), SpawnError::NotStarted);
}

TEST(Programs, GivesTheChildTheChosenStandardStreams) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(write(in[1], "caller bytes", 12), 12);
  // cat ends at end of file, which it can see after this last write end is closed; otherwise run
  // would wait for ever.
  close(in[1]);
  // The output is read after run has returned, which works because 12 bytes fit in the pipe; more
  // than it holds would block cat and run with it.
  EXPECT_EQ(system_programs().run("cat", {}, {in[0], out[1]}), 0);
  close(out[1]);
  char buf[64]{};
  EXPECT_EQ(read(out[0], buf, sizeof buf), 12);
  EXPECT_STREQ(buf, "caller bytes");
  close(in[0]);
  close(out[0]);
  // A standard error of its own: /dev/null here.
  EXPECT_EQ(system_programs().run("sh", {"-c", "echo lost >&2 && [ /dev/stderr -ef /dev/null ]"},
                                  {-1, -1, -1}),
            0);
}

TEST(Programs, RunsInTheChosenDirectoryWithTheCallersOwnStreams) {
  testing::TempDir t;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  EXPECT_EQ(system_programs().run("pwd", {}, {-1, out[1]}, t.path()), 0);
  close(out[1]);
  char buf[4096]{};
  ssize_t n = read(out[0], buf, sizeof buf - 1);
  close(out[0]);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), t.path() + "\n");

  // 0 and 1 are the caller's own: the child writes where this process does.
  int saved = dup(1);
  int file = open((t / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 1);
  auto rc = system_programs().run("sh", {"-c", "echo own"}, {0, 1}, t.path());
  // Standard output is put back before the checks, so that a failure message does not land in the
  // file.
  dup2(saved, 1);
  close(saved);
  close(file);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(read_text(t / "out"), "own\n");

  // The program exists, but a directory that cannot be entered counts as a failed start too.
  EXPECT_EQ(system_programs().run("true", {}, {}, t / "missing").error(), SpawnError::NotStarted);
}

TEST(Programs, AChildEndsWhenTheProgramThatStartedItIsKilled) {
  // This test adopts the orphans, so it sees how the grandchild ends.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  testing::TempDir t;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t door = fork();
  if (door == 0) {
    close(ready[0]);
    // The child tells its pid and would sleep on for a minute.
    std::string script = "echo $$ >&" + std::to_string(ready[1]) + "; exec sleep 60";
    system_programs().run("sh", {"-c", script}, {}, t.path());
    // _exit leaves the forked copy without running the exit handlers it shares with the test
    // process.
    _exit(0);
  }
  // With this copy closed, a child that dies before reporting gives a read of 0 instead of a test
  // that hangs.
  close(ready[1]);
  char buf[32]{};
  ssize_t n = read(ready[0], buf, sizeof buf - 1);
  close(ready[0]);
  ASSERT_GT(n, 0);
  // exec keeps the pid, so the number the shell printed is also that of the sleep.
  pid_t child = static_cast<pid_t>(std::stoi(buf));
  kill(door, SIGKILL);
  int status = 0;
  // Once the door has been reaped its orphan already belongs to this process, so the next waitpid
  // can find it.
  waitpid(door, &status, 0);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(Programs, AHangUpDuringTheWaitEndsTheChildAtOnce) {
  struct Case {
    int signal;        // to the program that waits
    bool child_stays;  // the child ignores SIGTERM, so only SIGKILL ends it
    int code;          // what the wait returns
  };
  // The child is sent SIGTERM whichever signal the door received, so the first two cases both give
  // 128 + 15 = 143; the stubborn child gives 128 + 9 = 137.
  for (const Case& c : {Case{SIGTERM, false, 128 + SIGTERM}, Case{SIGHUP, false, 128 + SIGTERM},
                        Case{SIGTERM, true, 128 + SIGKILL}}) {
    SCOPED_TRACE(::testing::Message() << c.signal << (c.child_stays ? " stays" : ""));
    int ready[2], result[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(result), 0);
    pid_t door = fork();
    if (door == 0) {
      close(ready[0]);
      close(result[0]);
      // Installed in the forked copy and before the child starts, so the test process keeps its
      // own handling and the signal cannot arrive too early.
      install_hangup_signals();
      // An ignored signal stays ignored across exec, so the sleep inherits what trap set up in the
      // shell.
      std::string script = std::string(c.child_stays ? "trap '' TERM HUP; " : "") + "echo $$ >&" +
                           std::to_string(ready[1]) + "; exec sleep 60";
      auto rc = system_programs().run("sh", {"-c", script}, {});
      int code = rc ? *rc : -1;
      ssize_t ignored = write(result[1], &code, sizeof code);
      (void)ignored;
      _exit(0);
    }
    close(ready[1]);
    close(result[1]);
    char buf[32]{};
    ssize_t n = read(ready[0], buf, sizeof buf - 1);
    close(ready[0]);
    ASSERT_GT(n, 0);
    pid_t child = static_cast<pid_t>(std::stoi(buf));
    kill(door, c.signal);
    // The child would sleep for a minute; the wait must end long before.
    pollfd p{result[0], POLLIN, 0};
    // 20 seconds leaves room for the grace before SIGKILL, yet is well short of the 60 second
    // sleep.
    ASSERT_EQ(poll(&p, 1, 20'000), 1);
    int code = 0;
    EXPECT_EQ(read(result[0], &code, sizeof code), static_cast<ssize_t>(sizeof code));
    close(result[0]);
    EXPECT_EQ(code, c.code);
    // Signal 0 sends nothing and just looks up the pid; a child that had ended but was not yet
    // reaped would still be found.
    EXPECT_EQ(kill(child, 0), -1);  // reaped by the program that waited
    int status = 0;
    waitpid(door, &status, 0);
  }
}

}  // namespace
}  // namespace platform
