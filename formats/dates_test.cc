/*
 * Checks month_name on valid months and on numbers outside 1..12.
 */
#include "formats/dates.h"

#include <gtest/gtest.h>

namespace formats {
namespace {

TEST(Dates, MonthNames) {
  struct Case {
    int month;
    std::string_view name;
  };
  // 257 would pass for 1, "Jan", if narrowed to eight bits.
  for (auto c : {Case{1, "Jan"}, Case{2, "Feb"}, Case{6, "Jun"}, Case{9, "Sep"}, Case{12, "Dec"},
                 Case{0, "?!?"}, Case{13, "?!?"}, Case{-1, "?!?"}, Case{256 + 1, "?!?"}}) {
    EXPECT_EQ(month_name(c.month), c.name) << c.month;
  }
}

}  // namespace
}  // namespace formats
