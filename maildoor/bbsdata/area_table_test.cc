/*
 * Feeds lines of area tag text to apply_area_tags on a fresh table and looks at one area's tag,
 * then checks separately how complete_names_and_tags derives a missing tag from a name and a
 * missing name from a tag. The tag cases are table-driven, and area 0 has to stay untagged in
 * every one.
 */
#include "maildoor/bbsdata/area_table.h"

#include <gtest/gtest.h>

#include "platform/testing/case_names.h"

namespace maildoor::bbsdata {
namespace {

struct TagCase {
  const char* what;
  std::string text;
  // Indexes the table directly, so a case whose text names area 201 or a huge number looks at area
  // 200 instead.
  size_t area;
  std::string tag;
};

class AreaTagLines : public ::testing::TestWithParam<TagCase> {};

TEST_P(AreaTagLines, GiveOrLeaveTheTag) {
  AreaTable areas;
  apply_area_tags(areas, GetParam().text);
  EXPECT_EQ(areas[GetParam().area].tag, GetParam().tag) << GetParam().what;
  EXPECT_EQ(areas[0].tag, "");
}

// In the last case "1 " and 252 letters make exactly 254 characters, so "3 THREE" begins a line of
// its own and tags area 3.
INSTANTIATE_TEST_SUITE_P(
    Lines, AreaTagLines,
    ::testing::Values(
        TagCase{"number and word", "1 GENERAL 2:280/1\n", 1, "GENERAL"},
        TagCase{"tab and leading blanks", "  12\tFIDO.TECH\n", 12, "FIDO.TECH"},
        TagCase{"last area", "200 LAST\n", 200, "LAST"},
        TagCase{"area 0 ignored", "0 ZERO\n", 0, ""},
        TagCase{"area 201 ignored", "201 X\n200 Y\n", 200, "Y"},
        TagCase{"negative ignored", "-5 NEG\n", 5, ""},
        TagCase{"huge number ignored", "99999999999999999999 BIG\n", 200, ""},
        TagCase{"text first ignored", "GENERAL 3\n", 3, ""},
        TagCase{"number running into letters", "5x FIVE\n", 5, ""},
        TagCase{"later line replaces", "4 OLD\n4 NEW\n", 4, "NEW"},
        TagCase{"number without word keeps nothing of the line before", "6 SIX\n7\n", 7, ""},
        TagCase{"number without word keeps the earlier tag", "7 SEVEN\n7   \n", 7, "SEVEN"},
        TagCase{"no final line end", "8 EIGHT", 8, "EIGHT"},
        TagCase{"tag cut to 50", "9 " + std::string(60, 'T') + "\n", 9, std::string(50, 'T')},
        TagCase{"a line over 254 characters goes on as the next line",
                "1 " + std::string(252, 'A') + "3 THREE\n", 3, "THREE"}),
    platform::testing::named_by([](const TagCase& c) { return std::string(c.what); }));

TEST(CompleteNamesAndTags, EachSideFillsTheOther) {
  AreaTable areas;
  areas[1].name = "Local chat area";
  // Longer than a name may be: the name made from these 40 characters keeps the first 30.
  areas[2].tag = std::string(40, 'x');
  areas[3].name = "Both";
  areas[3].tag = "KEEP";
  complete_names_and_tags(areas);
  EXPECT_EQ(areas[1].tag, "LOCAL_CHAT_AREA");
  EXPECT_EQ(areas[2].name, std::string(30, 'x'));
  EXPECT_EQ(areas[3].name, "Both");
  EXPECT_EQ(areas[3].tag, "KEEP");
  EXPECT_FALSE(areas[0].exists());
  EXPECT_FALSE(areas[4].exists());
}

TEST(CompleteNamesAndTags, UpperCasesOnlyAsciiLetters) {
  AreaTable areas;
  areas[5].name = "caf\x82 d\x94";  // code page 437 letters stay as they are
  complete_names_and_tags(areas);
  EXPECT_EQ(areas[5].tag, "CAF\x82_D\x94");
}

}  // namespace
}  // namespace maildoor::bbsdata
