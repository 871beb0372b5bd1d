/*
 * Holds LineBuilder to printf by rendering the same values through cformat, and decimal_value to
 * atoi on short texts. Past the line's capacity or the range of long those functions are no guide,
 * so the expected text is spelled out or only the saturation is checked.
 */
#include "maildoor/core/fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "maildoor/core/cformat.h"

namespace maildoor {
namespace {

using namespace std::literals;

// The line builder's fields against printf's rendering, each put after a text already in the
// line and into a builder reused from a longer line, whose leftovers must not show.
TEST(LineBuilder, FieldsMatchPrintf) {
  struct Case {
    std::string_view s;
    size_t width;
    size_t limit;
    const char* format;
  };
  const std::string with_nul = "ab\0cd"s;
  // The lengths and NUL positions reach the different paths of the eight-byte copy. "abcdefghijkl"
  // moves one word, then its last eight bytes over the overlap; "abcdefghijk" with a final NUL
  // finds that NUL in the last eight and finishes byte by byte. Each format must state the same
  // width and limit as its row.
  const Case texts[] = {
      {"Bob", 25, 25, "%-25.25s"},
      {"A name that is longer than twenty-five", 25, 25, "%-25.25s"},
      {"", 25, 25, "%-25.25s"},
      {with_nul, 10, 10, "%-10.10s"},
      {"Subject that runs on past the cut", 0, 25, "%-.25s"},
      {"short", 0, kNoLimit, "%s"},
      {"exactly", 7, 7, "%-7.7s"},
      {"wide", 6, kNoLimit, "%-6s"},
      {"0123456789ab\0cdefgh"sv, 25, 25, "%-25.25s"},
      {"\0abcdefghijk"sv, 4, 25, "%-4.25s"},
      {"abcdefgh12345678", 20, 20, "%-20.20s"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", 0, 11, "%-.11s"},
      {"abcdefghij\0k"sv, 0, 25, "%-.25s"},
      {"abcdefghijk\0"sv, 0, 25, "%-.25s"},
      {"abcdefghijkl", 0, 25, "%-.25s"},
  };
  LineBuilder b;
  for (const Case& c : texts) {
    // Writing 200 characters and clearing them would expose stale bytes, because padding only
    // moves the end of the line over a buffer assumed blank.
    b.clear().put(std::string(200, 'z')).clear().put("x:");
    b.put_left(c.s, c.width, c.limit).put('|');
    EXPECT_EQ(b.view(), "x:" + cformat(c.format, std::string(c.s).c_str()) + "|")
        << c.format << " " << c.s;
  }
  for (int64_t v : {int64_t{0}, int64_t{7}, int64_t{-3}, int64_t{12345}, int64_t{65535},
                    int64_t{-32768}, int64_t{1234567}, std::numeric_limits<int64_t>::max(),
                    std::numeric_limits<int64_t>::min()}) {
    // Width 21 is one more than the 20 characters of the smallest int64_t, so even that value gets
    // a blank.
    for (int w : {0, 3, 5, 6, 21}) {
      const auto width = static_cast<size_t>(w);
      const auto value = static_cast<long long>(v);
      b.clear().put(std::string(100, '9')).clear().put('#').put_number(v, width).put('|');
      EXPECT_EQ(b.view(), cformat("#%*lld|", w, value)) << v << " " << w;
      b.clear().put('#').put_number_left(v, width).put('|');
      EXPECT_EQ(b.view(), cformat("#%-*lld|", w, value)) << v << " " << w;
    }
  }
}

TEST(LineBuilder, ALineIsCutAtItsCapacity) {
  LineBuilder b;
  // Leaves room for three characters, so "bcdef" is cut to "bcd".
  const std::string long_text(LineBuilder::kCapacity - 3, 'a');
  b.put(long_text).put("bcdef");
  EXPECT_EQ(b.view(), long_text + "bcd");
  b.put('x').put_left("y", 10).put_number(5, 4).put_number_left(6, 4);
  EXPECT_EQ(b.size(), LineBuilder::kCapacity);
  b.clear().put(long_text).put_left("", 9);
  EXPECT_EQ(b.view(), long_text + "   ");
  // 42 in width 9 wants seven blanks; the three places left are all taken by them and no digit
  // fits.
  b.clear().put(long_text).put_number(42, 9);
  EXPECT_EQ(b.view(), long_text + "   ");
  // With four places left, width 6 takes one blank for padding and 12345 is cut to the three
  // digits that remain.
  b.clear().put(std::string(LineBuilder::kCapacity - 4, 'a')).put_number(12345, 6);
  EXPECT_EQ(b.view(), std::string(LineBuilder::kCapacity - 4, 'a') + " 123");
  b.clear().put(std::string(LineBuilder::kCapacity - 4, 'a')).put_number_left(-12345, 2);
  EXPECT_EQ(b.view(), std::string(LineBuilder::kCapacity - 4, 'a') + "-123");
}

TEST(Fields, DecimalValueReadsAsAtoiDoesAndSaturates) {
  // Texts of the sizes the door reads (post dates, drop-file lines): atoi's own result.
  for (const char* text : {"", "12-25-26", "07", " +42x", "\t-9", "-", "abc", "99999999", "0012"})
    EXPECT_EQ(decimal_value(text), std::atoi(text)) << text;
  // Digits stop being added once the value reaches the limit, so with a 64-bit long both texts end
  // at the same eighteen nines.
  EXPECT_EQ(decimal_value("99999999999999999999999"), decimal_value("9999999999999999999"));
  EXPECT_GT(decimal_value("99999999999999999999999"), 0);
  EXPECT_LT(decimal_value("-99999999999999999999999"), 0);
}

}  // namespace
}  // namespace maildoor
