// The program as the door and the SysOp run it: in the node's directory, its exit codes, its lines
// on standard output and in the system log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "mkomv/test_support.h"
#include "platform/files/scratch_dir.h"

namespace mkomv {
namespace {

using testing::SampleBoard;

struct Ran {
  int code = -1;
  std::string out;
};

// Runs the built program against the sample board and returns its exit code and everything it
// printed. Drive C: is mapped to the board's root, and an empty cwd means the node's directory,
// where the door would start it.
Ran run_mkomv(const SampleBoard& b, std::vector<std::string> args, const std::string& cwd = {}) {
  ::setenv("MAILDOOR_DRIVES", ("C=" + b.layout().root).c_str(), 1);
  // Values from the tester's own shell would otherwise reach the program; KRNODE, for one, sets
  // the node character in the log lines.
  for (const char* v : {"RA", "SUPER", "KRNODE"}) ::unsetenv(v);
  const std::string out_path = b.layout().root + "/mkomv.out";
  Ran r;
  std::filesystem::remove(out_path);
  auto f = platform::File::create(out_path);
  EXPECT_TRUE(f.has_value());
  // Output and error go to the same file, so a test can also check messages the program writes to
  // standard error.
  platform::ChildStdio stdio{-1, f->fd(), f->fd()};
  auto rc = platform::system_programs().run(std::string(OMV_BIN_DIR) + "/mkomv", args, stdio,
                                            cwd.empty() ? b.layout().node : cwd);
  // A program that could not be run gives -1, which matches none of its exit statuses.
  r.code = rc.value_or(-1);
  r.out = testing::read_bytes(out_path);
  return r;
}

// Follows one board through an empty run, a door run with one good and one refused reply, and then
// a packet named by hand. The steps build on each other: the first post must get number 4, and
// later runs see what earlier ones left.
TEST(Program, AsTheDoorRunsItThenAsTheSysOpDoes) {
  SampleBoard b;
  Ran none = run_mkomv(b, {});
  EXPECT_EQ(none.code, 3);
  EXPECT_EQ(none.out, "mkomv: no reply packet to import\n");

  // The second reply goes to read-only area 4, so the run must end with 1 although the first reply
  // is posted. The lower-case packet name checks that case does not matter when packets are found.
  testing::zip(
      b.layout().root + "/IN", "sample.rep",
      {{"SAMPLE.MSG", testing::message_file("SAMPLE", {{.subject = "Hi"}, {.conference = 4}})}});
  testing::write_file(b.in("SAMPLE.QXR"), "the door's own reader's mailbag");
  Ran ran = run_mkomv(b, {});
  EXPECT_EQ(ran.code, 1) << ran.out;
  EXPECT_EQ(ran.out,
            "mkomv: SAMPLE.QXR is not a reply packet for this board; it is left as it is\n"
            "mkomv: sample.rep reply 1 posted as #4 in area 1 (LOCAL) to All: Hi\n"
            "mkomv: sample.rep reply 2 refused: area 4 (NEWS) is read-only\n"
            "mkomv: sample.rep imported, renamed sample.IMP\n");
  EXPECT_TRUE(std::filesystem::exists(b.in("SAMPLE.QXR")));
  // One line per event in the QuickBBS log layout: "dd-Mon-yy hh:mm  " and the text.
  const std::string log = testing::read_bytes(b.node("SYSTEM.LOG"));
  // Two spaces part the time from the tag "DVN", and the line ends with CR LF, unlike standard
  // output.
  const std::string posted =
      "  DVN mkomv: sample.rep reply 1 posted as #4 in area 1 (LOCAL) to All: Hi\r\n";
  const size_t at = log.find(posted);
  ASSERT_NE(at, std::string::npos) << log;
  // Walks back to the start of the log line, or to the start of the file when no line comes before
  // it.
  const size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
  const std::string stamp = log.substr(start, at - start);
  // "dd-Mon-yy" is 9 characters, the blank 1 and "hh:mm" 5, together 15. Only the separators are
  // checked below, since the time itself changes with each run.
  ASSERT_EQ(stamp.size(), 15u) << stamp;
  EXPECT_TRUE(stamp[2] == '-' && stamp[6] == '-' && stamp[9] == ' ' && stamp[12] == ':') << stamp;

  // By hand: a named packet, a dry run first.
  const std::string named = testing::zip(
      b.scratch(), "MINE.REP",
      {{"SAMPLE.MSG", testing::message_file("SAMPLE", {{.conference = 2, .subject = "Mine"}})}});
  // The dry run must leave the packet under its own name, or the real run after it would not find
  // it.
  Ran dry = run_mkomv(b, {"--dry-run", named});
  EXPECT_EQ(dry.code, 0);
  EXPECT_EQ(dry.out, "mkomv: MINE.REP reply 1 would be posted in area 2 (ECHO) to All: Mine\n");
  Ran real = run_mkomv(b, {named});
  EXPECT_EQ(real.code, 0);
  EXPECT_TRUE(std::filesystem::exists(b.scratch() + "/MINE.IMP"));
}

TEST(Program, UsageAndMissingBbsFiles) {
  SampleBoard b;
  Ran help = run_mkomv(b, {"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.starts_with("usage: mkomv [-n|--dry-run] [PACKET...]\n"));
  EXPECT_EQ(run_mkomv(b, {"--frobnicate"}).code, 2);
  // The board's root holds no drop file, so loading the board fails before any packet is looked
  // for.
  Ran elsewhere = run_mkomv(b, {}, b.layout().root);
  EXPECT_EQ(elsewhere.code, 5);
  EXPECT_EQ(elsewhere.out, "mkomv: there is no DORINFO1.DEF here\n");
}

TEST(Program, APacketThatWasThereBeforeTheCallIsAnotherCallersAndStays) {
  SampleBoard b;
  const std::string p = testing::zip(b.layout().root + "/IN", "SAMPLE.REP",
                                     {{"SAMPLE.MSG", testing::message_file("SAMPLE", {{}})}});
  // The BBS wrote the drop file for this call after the packet arrived.
  std::filesystem::last_write_time(
      b.node("DORINFO1.DEF"),
      std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  // The base files are compared before and after, to show that a packet left alone posts nothing.
  const auto before = b.base_files();
  Ran r = run_mkomv(b, {});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "mkomv: SAMPLE.REP was there before this call began; it is left as it is\n");
  EXPECT_EQ(b.base_files(), before);
  EXPECT_TRUE(std::filesystem::exists(p));
  // Named on the command line, the SysOp says whose it is.
  EXPECT_EQ(run_mkomv(b, {p}).code, 0);
}

TEST(Program, ADamagedPacketIsSetAside) {
  SampleBoard b;
  // The first four bytes pass for a zip, so the refusal comes from listing the archive and reads
  // "damaged", not "not a zip, arc or lha archive".
  testing::write_file(b.in("SAMPLE.REP"), "PK\3\4 not really");
  const auto before = b.base_files();
  Ran r = run_mkomv(b, {});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out,
            "mkomv: SAMPLE.REP refused: damaged zip archive\n"
            "mkomv: SAMPLE.REP set aside as SAMPLE.BAD\n");
  EXPECT_EQ(b.base_files(), before);
}

}  // namespace
}  // namespace mkomv
