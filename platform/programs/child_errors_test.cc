/*
 * Checks the catching of standard error by running real sh scripts, and checks the test for
 * whether the door's standard error is a given file or line. The script tests go through
 * errors_of, which starts the catcher, passes its descriptor to the program, waits for the program
 * and then collects the lines. The other two compare duplicates of standard error with an
 * unrelated pipe.
 */
#include "platform/programs/child_errors.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/programs/programs.h"

namespace platform {
namespace {

using Lines = std::vector<std::string>;

// Runs `script` under sh with its standard error caught; the lines it wrote there.
Lines errors_of(const std::string& script, ChildStdio stdio = {}) {
  auto errors = ChildErrors::start();
  EXPECT_TRUE(errors);
  if (!errors) return {};
  // Replaces whatever err_fd was passed in; the input and output choices stay the caller's.
  stdio.err_fd = errors->child_fd();
  // This asks just that sh started, so a script may end with any exit code.
  EXPECT_TRUE(system_programs().run("sh", {"-c", script}, stdio).has_value());
  return errors->finish();
}

TEST(ChildErrors, CatchesTheLinesOfAProgramAndOfTheProgramsItStarts) {
  struct Case {
    const char* what;
    const char* script;
    Lines lines;
  };
  // The doubled backslashes leave the escapes to the shell's printf. In the last case ESC and BEL
  // each become '?', the tab becomes a blank and the two trailing blanks are trimmed, giving
  // "x?[2Jy z?".
  const Case cases[] = {
      {"its own and its child's",
       "echo one >&2; sh -c 'echo two >&2'; echo three >&2",
       {"one", "two", "three"}},
      {"nothing", "echo only output", {}},
      {"CR LF, a lone CR and blank lines end lines",
       "printf 'a\\r\\n\\nb\\rc\\n  \\n' >&2",
       {"a", "b", "c"}},
      {"a last line without its end",
       "printf 'DSZ: cannot start sz' >&2",
       {"DSZ: cannot start sz"}},
      {"control characters are shown, never sent on",
       "printf 'x\\033[2Jy\\tz\\a  \\n' >&2",
       {"x?[2Jy z?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errors_of(c.script), c.lines);
  }
}

TEST(ChildErrors, KeepsABoundedNumberOfLinesAndLeavesNoProgramBlocked) {
  // Far more than a pipe holds: the program must never wait on the door to read.
  Lines got = errors_of("i=0; while [ $i -lt 3000 ]; do echo line $i >&2; i=$((i+1)); done");
  ASSERT_EQ(got.size(), ChildErrors::kMaxLines + 1);
  EXPECT_EQ(got.front(), "line 0");
  EXPECT_EQ(got[ChildErrors::kMaxLines - 1], "line 19");
  // Of 3000 lines the first 20 are kept, which leaves 2980 to count.
  EXPECT_EQ(got.back(), "(2980 more lines)");

  got = errors_of("head -c 5000 /dev/zero | tr '\\0' x >&2");
  // The 5000 bytes hold no line end, so they are one line cut to 200, and the cut part adds no
  // count of lines left out.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::string(ChildErrors::kMaxLineLength, 'x'));
}

TEST(ChildErrors, AProgramLeftBehindHoldingThePipeDoesNotHoldUpTheDoor) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // The program ends at once, leaving a sleeper with the pipe; it tells the sleeper's id.
  Lines got = errors_of("echo before >&2; sleep 60 & echo $!", {-1, out[1]});
  close(out[1]);
  char buf[32]{};
  // The buffer is zeroed and one byte is held back, so the text stays terminated; stol stops at
  // the newline after the number.
  ASSERT_GT(read(out[0], buf, sizeof buf - 1), 0);
  close(out[0]);
  const pid_t sleeper = static_cast<pid_t>(std::stol(buf));
  // kill with 0 or -1 would signal a whole group or every process it may reach, so a bad number
  // must stop the test here.
  ASSERT_GT(sleeper, 1);
  kill(sleeper, SIGKILL);
  EXPECT_EQ(got, Lines{"before"});
}

TEST(ChildErrors, TellsWhetherTheDoorsStandardErrorIsADescriptorsFile) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const int copy = dup(STDERR_FILENO);
  EXPECT_TRUE(stderr_is(copy));
  EXPECT_FALSE(stderr_is(p[1]));
  EXPECT_FALSE(stderr_is(-1));
  close(copy);
  close(p[0]);
  close(p[1]);
}

TEST(ChildErrors, TellsWhetherTheDoorsStandardErrorIsTheCallersLine) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // The duplicate has a number other than 2, so a match has to come from the file itself.
  const std::string copy = std::to_string(dup(STDERR_FILENO));
  const std::string other = std::to_string(p[1]);
  EXPECT_FALSE(stderr_is_the_line(nullptr));  // a local call
  for (const auto& [line_name, is_the_line] :
       std::vector<std::pair<std::string, bool>>{{"fd:" + copy, true},
                                                 {"telnet:" + copy, true},
                                                 {"fd:" + other, false},
                                                 {"telnet:" + other, false}}) {
    EXPECT_EQ(stderr_is_the_line(make_line(line_name, 0).get()), is_the_line) << line_name;
  }
  close(std::stoi(copy));
  close(p[0]);
  close(p[1]);
}

}  // namespace
}  // namespace platform
