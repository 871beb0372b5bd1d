// The README's recipe for EleBBS, followed as written: its directories, its setup line, and its
// wrapper script taken from the README itself, run as EleBBS runs a door (by its full path, with
// the node number from the menu line and the caller's terminal as standard input and output).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"
#include "tests/harness/harness.h"
#include "tools/sample_system.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using platform::testing::slurp;
using platform::testing::spill;

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The shell block of the README that holds the wrapper.
std::string readme_wrapper() {
  const std::string readme = slurp(std::string(OMV_SOURCE_DIR) + "/README.md");
  const size_t section = readme.find("## Running under EleBBS");
  const size_t start = readme.find("```sh\n#!/bin/sh\n", section);
  if (section == std::string::npos || start == std::string::npos) return {};
  const size_t body = start + 6;
  return readme.substr(body, readme.find("```", body) - body);
}

TEST(EleBbsRecipe, TheWrapperAsWrittenRunsAWholeCallWithAReplyUploadOnNodeTwo) {
  // The board EleBBS keeps: the 2.50 layouts, CONFIG.RA naming Unix paths, its system directory
  // standing for the recipe's /srv/bbs.
  sample::Options o;
  o.seed = 5;
  o.ra250 = true;
  o.unix_paths = true;
  o.remote = true;
  o.baud = 115200;
  o.messages = 40;
  o.last_read = 20;
  platform::testing::TempDir root;
  auto layout = sample::write_system(sample::make_system(o), root.path());
  ASSERT_TRUE(layout) << layout.error();
  const std::string bbs = layout->system;  // stands for /srv/bbs
  const std::string bin = std::getenv("OMV_BIN");

  // Steps 1 to 4 of the recipe.
  fs::create_directories(bbs + "/node1");
  fs::create_directories(bbs + "/node2");
  fs::create_directories(bbs + "/dvn");
  std::string setup = slurp(std::string(OMV_SOURCE_DIR) + "/dist/DVNSETUP.CFG");
  ASSERT_NE(setup.find("BBSID SAMPLE\n"), std::string::npos);
  setup = replace_all(setup, "BBSID SAMPLE\n", "BBSID ELEBBS\n") + "InDir " + bbs + "/dvn\n";
  spill(bbs + "/DVNSETUP.CFG", setup);
  const std::string script = readme_wrapper();
  ASSERT_NE(script.find("exec /usr/local/bin/maildoor"), std::string::npos) << script;
  const std::string wrapper = bbs + "/doors/maildoor.sh";
  fs::create_directories(bbs + "/doors");
  spill(wrapper, replace_all(replace_all(script, "/srv/bbs", bbs), "/usr/local/bin", bin));
  ASSERT_EQ(::chmod(wrapper.c_str(), 0755), 0);

  // EleBBS writes the hand-over into node 2's directory and starts the menu line's command there
  // with *N made 2, the caller's terminal its standard input and output.
  const std::string node = bbs + "/node2";
  for (const char* f : {"dorinfo1.def", "exitinfo.bbs"})
    fs::copy_file(layout->node + "/" + f, node + "/" + f);
  Launch l;
  l.program = "/bin/sh";
  l.args = {"-c", "exec \"$0\" 2 <&3 >&3 3<&-", wrapper};
  l.cwd = node;
  l.line = CallerLine::pty;
  l.unset_env = {"KRNODE",      "RA",   "MAILDOOR_DRIVES", "MAILDOOR_LINE", "MAILDOOR_CONSOLE",
                 "MKOMV_INDIR", "SUPER"};
  platform::testing::TempDir caller;
  spill(caller / "REPLY.ZXR", "the caller's replies");

  Session s(l);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_caller(" to Continue... "));
  ASSERT_TRUE(s.send_as_caller("\r"));
  ASSERT_TRUE(s.wait_for_caller("Proceed? "));
  ASSERT_TRUE(s.send_as_caller("y"));
  // The reply first, then the mailbag.
  ASSERT_TRUE(s.wait_for_caller("Response Mailbag to Upload ? (Y/N) "));
  ASSERT_TRUE(s.send_as_caller("y"));
  // The caller's record has Zmodem: no protocol question.
  ASSERT_TRUE(s.wait_for_caller("Start the transfer protocol on your end now..."));
  EXPECT_EQ(s.run_as_caller({"sz", "REPLY.ZXR"}, caller.path()), 0);
  ASSERT_TRUE(s.wait_for_caller("Thank you for your Response!"));
  // The caller's rz starts on the sender's first frame, as a caller's terminal program would.
  ASSERT_TRUE(
      s.wait_for_caller("**\x18"
                        "B00"));
  EXPECT_EQ(s.run_as_caller({"rz", "--keep-uppercase"}, caller.path()), 0);
  EXPECT_TRUE(fs::exists(caller / "ELEBBS_2.ZXR")) << "the bundle is named for node 2";
  ASSERT_TRUE(s.wait_for_caller("(Y/N) "));
  ASSERT_TRUE(s.send_as_caller("y"));
  EXPECT_TRUE(s.expect_exit(3));

  EXPECT_EQ(slurp(bbs + "/dvn/REPLY.ZXR"), "the caller's replies");
  const std::string log = slurp(bbs + "/RA.LOG");
  // Node 2's lines, tagged with its number.
  EXPECT_NE(log.find(" MVN2 **UPLOAD** User Uploaded New Response Mailbag"), std::string::npos)
      << log;
  EXPECT_NE(log.find(" MVN2 **DOWNLOAD** "), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
