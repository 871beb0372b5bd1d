/*
 * Checks the area list in two steps: read_area_list splits raw text into three-token entries, and
 * to_file_area turns one entry into an area or a refusal, which describe words for the SysOp. No
 * disk is touched, since both steps work on strings in memory.
 */
#include "maildoor/files/flsearch.h"

#include <gtest/gtest.h>

namespace maildoor::files {
namespace {

TEST(AreaList, TokensAcrossAnyWhiteSpaceAndAnIncompleteLastEntryDropped) {
  // A blank line, a tab and line breaks inside an entry count alike as separators; the two closing
  // tokens lack a name, so two entries remain.
  auto entries = read_area_list(
      "C:\\FILES\\DOS\\ 10\tDOS_Utilities\r\n\r\nD:\\GIFS\n20\n  Pictures  \r\n"
      "C:\\LEFT 5");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].directory, "C:\\FILES\\DOS\\");
  EXPECT_EQ(entries[0].level, "10");
  EXPECT_EQ(entries[0].name, "DOS_Utilities");
  EXPECT_EQ(entries[1].directory, "D:\\GIFS");
  EXPECT_EQ(entries[1].level, "20");
  EXPECT_EQ(entries[1].name, "Pictures");
  EXPECT_TRUE(read_area_list(" \r\n\t").empty());
}

TEST(AreaList, EntriesBecomeAreasOrAreRefused) {
  auto area = to_file_area({"C:\\FILES\\DOS\\", "10", "New_Uploads_For_DOS"});
  ASSERT_TRUE(area);
  EXPECT_EQ(area->directory, "C:\\FILES\\DOS");
  EXPECT_EQ(area->level, 10u);
  EXPECT_EQ(area->name, "New Uploads For DOS");

  EXPECT_EQ(to_file_area({"C:\\X\\\\", "0", "A"})->directory, "C:\\X\\");  // only one dropped
  EXPECT_EQ(to_file_area({"C:\\X", "99999999999", "A"})->level, 4294967295u);

  // Three characters plus 63 make exactly 66, so both tokens sit on their limits and still pass;
  // one more character on either is refused below.
  std::string dir66 = "C:\\" + std::string(63, 'D');
  std::string name79(79, 'N');
  EXPECT_TRUE(to_file_area({dir66, "1", name79}));

  // Each case has a single fault, so the expected problem does not depend on the order of the
  // checks.
  struct Case {
    AreaListEntry entry;
    EntryProblem problem;
  } cases[] = {
      {{"C:\\X", "ten", "A"}, EntryProblem::level_not_number},
      {{"C:\\X", "10x", "A"}, EntryProblem::level_not_number},
      {{"C:\\X", "-1", "A"}, EntryProblem::level_not_number},
      {{dir66 + "D", "1", "A"}, EntryProblem::directory_too_long},
      {{"C:\\X", "1", name79 + "N"}, EntryProblem::name_too_long},
  };
  for (const auto& c : cases) {
    auto got = to_file_area(c.entry);
    ASSERT_FALSE(got) << c.entry.directory << " " << c.entry.level;
    EXPECT_EQ(got.error(), c.problem) << c.entry.directory << " " << c.entry.level;
  }
  EXPECT_EQ(describe(EntryProblem::level_not_number, {"C:\\X", "ten", "A"}),
            "FLSEARCH.DVN: entry \"C:\\X ten A\" passed over: the security level is not a "
            "number\r\n");
}

}  // namespace
}  // namespace maildoor::files
