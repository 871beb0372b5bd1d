/*
 * Feeds hand-made area and user records of several layouts to their decoders and checks the common
 * AreaPostingRules and WriterRecord values that come out. The records are zero but for the listed
 * offsets, so an expected non-zero value has to come from one of those bytes. The last test skips
 * the decoders and fills both structs directly to check the decision of may_write.
 */
#include "formats/posting_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace formats {
namespace {

// Bytes not listed stay zero, as the vector value-initialises them. The index is unchecked, so
// each offset must be below `size`.
std::vector<std::byte> record(size_t size, std::vector<std::pair<size_t, uint8_t>> bytes) {
  std::vector<std::byte> r(size);
  for (auto [at, v] : bytes) r[at] = std::byte{v};
  return r;
}

TEST(AreaPostingRules, EachLayoutsOffsets) {
  // type, kinds, aliases, write level 0x0123, write flags 0x80 in group A.
  auto bbs = bbs_area_posting_rules(
      record(39, {{17, 2}, {18, 3}, {20, 1}, {27, 0x23}, {28, 0x01}, {29, 0x80}}));
  EXPECT_EQ(bbs.area_type(), AreaType::echomail);
  EXPECT_EQ(bbs.kinds, kKindsReadOnly);
  EXPECT_TRUE(bbs.aliases);
  EXPECT_EQ(bbs.write_level, 0x0123);
  EXPECT_EQ(bbs.write_flags[0], 0x80);

  // The level is stored low byte first: 0x23 + 0x01 * 256 = 0x0123. Byte 57 lands in
  // write_flags[1], so that group starts at 56. The origin is a length byte at 66 with its
  // characters after it.
  auto ra = ra_area_posting_rules(record(128, {{41, 1},
                                               {42, 1},
                                               {43, 0x28},
                                               {54, 0x23},
                                               {55, 0x01},
                                               {57, 0x04},
                                               {66, 2},
                                               {67, 'O'},
                                               {68, 'k'},
                                               {127, 3}}));
  EXPECT_EQ(ra.area_type(), AreaType::netmail);
  EXPECT_EQ(ra.kinds, kKindsPrivate);
  EXPECT_TRUE(ra.aliases);
  EXPECT_TRUE(ra.force_handle);
  EXPECT_EQ(ra.write_level, 0x0123);
  EXPECT_EQ(ra.write_flags[1], 0x04);
  EXPECT_EQ(ra.origin, "Ok");
  EXPECT_EQ(ra.aka, 3);

  // Byte 64 is the first required flag byte and 71 the last forbidden one: two groups of four,
  // side by side.
  auto ra250 = ra250_area_posting_rules(record(224, {{45, 2},
                                                     {46, 2},
                                                     {47, 0x08},
                                                     {62, 0x10},
                                                     {64, 0x01},
                                                     {71, 0x02},
                                                     {82, 1},
                                                     {83, 'X'},
                                                     {143, 1}}));
  EXPECT_EQ(ra250.area_type(), AreaType::echomail);
  EXPECT_EQ(ra250.kinds, kKindsPublic);
  EXPECT_TRUE(ra250.aliases);
  EXPECT_FALSE(ra250.force_handle);
  EXPECT_EQ(ra250.write_level, 0x10);
  EXPECT_EQ(ra250.write_flags[0], 0x01);
  EXPECT_EQ(ra250.write_not_flags[3], 0x02);
  EXPECT_EQ(ra250.origin, "X");
  EXPECT_EQ(ra250.aka, 1);
  // An unknown type byte posts as local mail.
  EXPECT_EQ(bbs_area_posting_rules(record(39, {{17, 9}})).area_type(), AreaType::local);
}

TEST(WriterRecord, EachGeneration) {
  auto older = bbs_user_writer(record(158, {{0, 2}, {1, 'J'}, {2, 'o'}, {120, 0x40}, {132, 50}}));
  EXPECT_EQ(older.name, "Jo");
  EXPECT_EQ(older.flags[0], 0x40);
  EXPECT_EQ(older.security, 50);
  // The security takes two bytes, low one first: 10 + 1 * 256 = 266.
  auto newer = ra250_user_writer(
      record(1016, {{0, 1}, {1, 'J'}, {266, 1}, {267, 'H'}, {439, 0x01}, {450, 10}, {451, 1}}));
  EXPECT_EQ(newer.name, "J");
  EXPECT_EQ(newer.handle, "H");
  EXPECT_EQ(newer.flags[3], 0x01);
  EXPECT_EQ(newer.security, 266);
}

TEST(MayWrite, LevelFlagsAndForbiddenFlags) {
  AreaPostingRules area;
  area.write_level = 20;
  area.write_flags = {0x81, 0, 0, 0};
  area.write_not_flags = {0, 0, 0x10, 0};
  // A level equal to the area's is enough, and extra flags do no harm. 0x80 fails because bit 0x01
  // of the required 0x81 is missing, and 0x10 in the third byte is refused whatever the level.
  struct Case {
    uint16_t security;
    std::array<uint8_t, 4> flags;
    bool may;
  } cases[] = {
      {20, {0x81, 0, 0, 0}, true},    {19, {0x81, 0, 0, 0}, false},    {99, {0x80, 0, 0, 0}, false},
      {99, {0xFF, 0xFF, 0, 0}, true}, {99, {0x81, 0, 0x10, 0}, false},
  };
  for (const Case& c : cases) {
    WriterRecord w;
    w.security = c.security;
    w.flags = c.flags;
    EXPECT_EQ(may_write(area, w), c.may) << c.security;
  }
}

}  // namespace
}  // namespace formats
