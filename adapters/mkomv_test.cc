/*
 * Runs the built mkomv as a child process and checks its exit code and what it printed. The tests
 * that need mailbags lay out files in temporary directories and map drive C: to one of them
 * through MAILDOOR_DRIVES.
 */
#include "adapters/mkomv.h"

#include <gtest/gtest.h>

#include "adapters/test_support.h"

namespace adapters {
namespace {

using namespace adapters::testing;

TEST(MkomvTest, ReportsTheReplyMailbagsOfTheUploadDirectoryAndTouchesNothing) {
  TempDir bbs, door;
  write_file(bbs / "Upload/MYBBS.ZXR", "12345");
  write_file(bbs / "Upload/other.rep", "1");
  write_file(bbs / "Upload/NOTES.TXT", "not a mailbag");
  Outcome r = run({bin("mkomv"),
                   {},
                   door.path(),
                   {{"MKOMV_INDIR", "C:\\UPLOAD"}, {"MAILDOOR_DRIVES", "C=" + bbs.path()}}});
  EXPECT_EQ(r.code, 0);
  // The lines come in byte order of the names, so "M" (0x4D) goes before "o" (0x6F).
  EXPECT_EQ(r.out,
            "mkomv: reply mailbag MYBBS.ZXR (5 bytes) in C:\\UPLOAD\n"
            "mkomv: reply mailbag other.rep (1 bytes) in C:\\UPLOAD\n");
  EXPECT_EQ(names_in(bbs / "Upload").size(), 3u);
  EXPECT_TRUE(names_in(door.path()).empty());
}

TEST(MkomvTest, ControlCharactersInANameAreShownAsQuestionMarks) {
  TempDir bbs, door;
  // The literal is split after \x9b because a hex escape takes in every hex digit that follows, so
  // the "2" of "2J" would become part of it.
  write_file(bbs /
                 "DVN/\x1b]0;owned\a\x9b"
                 "2J.ZXR",
             "1");
  Outcome r = run({bin("mkomv"), {}, bbs / "DVN", {{"MAILDOOR_DRIVES", "C=" + bbs.path()}}});
  EXPECT_EQ(r.code, 0);
  // ESC, BEL and 0x9b each turn into one question mark; the printable characters between them
  // stay.
  EXPECT_EQ(r.out, "mkomv: reply mailbag ?]0;owned??2J.ZXR (1 bytes) in \\DVN\n");
}

TEST(MkomvTest, SaysSoWhenThereIsNothingToImportAndStillSucceeds) {
  TempDir bbs;
  write_file(bbs / "DVN/NOTES.TXT", "not a mailbag");
  const std::map<std::string, std::string> drives = {{"MAILDOOR_DRIVES", "C=" + bbs.path()}};
  // Without MKOMV_INDIR the door's default, \DVN of the drive holding the door's directory.
  Outcome r = run({bin("mkomv"), {}, bbs / "DVN", drives});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "mkomv: no reply mailbags in \\DVN\n");

  auto env = drives;
  env["MKOMV_INDIR"] = "C:\\NONE";
  r = run({bin("mkomv"), {}, bbs.path(), env});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "mkomv: no upload directory C:\\NONE\n");
}

TEST(MkomvTest, TakesNoArguments) {
  TempDir door;
  Outcome r = run({bin("mkomv"), {"X"}, door.path()});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "usage: mkomv\n");
}

}  // namespace
}  // namespace adapters
