/*
 * Checks the splitting of a command tail into arguments, and that run() hands back a child's exit
 * code, or NotStarted when the program can't be found.
 */
#include "platform/programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace platform {
namespace {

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
  EXPECT_EQ(p.run("no-such-program-here", {}, {}).error(), SpawnError::NotStarted);
}

TEST(Programs, GivesTheChildTheChosenStandardInputAndOutput) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(write(in[1], "caller bytes", 12), 12);
  // With no write end left open here, cat meets the end of its input; otherwise run() would wait
  // for it forever.
  close(in[1]);
  EXPECT_EQ(system_programs().run("cat", {}, {in[0], out[1]}), 0);
  close(out[1]);
  // The zeroed buffer ends the 12 bytes read with a NUL, which EXPECT_STREQ needs.
  char buf[64]{};
  EXPECT_EQ(read(out[0], buf, sizeof buf), 12);
  EXPECT_STREQ(buf, "caller bytes");
  close(in[0]);
  close(out[0]);
}

}  // namespace
}  // namespace platform
