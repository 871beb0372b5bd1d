/*
 * Runs the lookup and its explanation against a temporary directory that serves as drive C, first
 * empty, then holding one drop file.
 */
#include "maildoor/bbsdata/drop_files.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/temp_dir.h"

namespace maildoor::bbsdata {
namespace {

using platform::testing::TempDir;

TEST(DropFiles, TheDoorReadsTheFirstRowItsDirectoryHolds) {
  TempDir t;
  const platform::DosPaths paths({{'C', t.path()}}, t.path());
  EXPECT_FALSE(read_drop_file(paths));
  const std::string why = explain_missing_drop_file(paths);
  EXPECT_NE(why.find("DORINFO1.DEF"), std::string::npos) << why;

  // The BBS may write the name in any case.
  t.write("dorinfo1.def", "The Hub BBS\r\n");
  auto found = read_drop_file(paths);
  ASSERT_TRUE(found);
  EXPECT_STREQ(found->kind->name, "DORINFO1.DEF");
  EXPECT_EQ(found->kind, &kDropFiles[0]);
  EXPECT_EQ(found->host_path, t / "dorinfo1.def");
  // Eleven characters of text plus CR and LF make 13: the bytes come back as stored, with no
  // line-end translation.
  EXPECT_EQ(found->bytes.size(), 13u);
}

}  // namespace
}  // namespace maildoor::bbsdata
