/*
 * Pokes known values at literal offsets into byte images of the configuration records, decodes
 * them and compares both the fields and the re-encoded bytes. Most images start from filled() with
 * bytes that must survive unread, so an encoder that rebuilt a record from its decoded fields
 * alone would be caught. Offsets are written as numbers in most places, which keeps a wrong layout
 * constant from agreeing with itself. Short, oversized and clamped input is covered alongside the
 * ordinary case.
 */
#include "formats/bbs_config.h"

#include <gtest/gtest.h>

#include <vector>

#include "formats/test_records.h"

namespace formats {
namespace {

using namespace formats::testing;
using namespace std::literals;

TEST(RaConfig, DecodesFieldsAtTheirOffsets) {
  std::vector<std::byte> v(kRaConfigSize);
  poke(v, 995, pstr("C:\\RA\\MB"sv));
  poke(v, 1056, pstr("C:\\RA"sv));
  // Words are little-endian: 19 01 is 0x0119 = 281 and 80 00 is 128. The EE bytes would show in
  // the result if a field were read too far along.
  poke(v, 1178, "\x02\x00\x19\x01\x80\x00\xEE\xEE"sv);  // 2:281/128, unused bytes 6 and 7
  poke(v, 1194, "\x01\x00\x02\x00\x03\x00"sv);          // entry 2: 1:2/3
  poke(v, 1410, pstr("C:\\RA\\RA.LOG\0\0"sv));
  poke(v, 1547, "\x01"sv);
  auto c = decode_ra_config(v);
  EXPECT_EQ(c.msgbase_dir, "C:\\RA\\MB");
  EXPECT_EQ(c.system_dir, "C:\\RA");
  // The length byte is 14, so the two NULs belong to the path: decoding goes by the length, not by
  // a terminator.
  EXPECT_EQ(c.log_path, "C:\\RA\\RA.LOG\0\0"sv);
  EXPECT_EQ(c.log_style, 1);
  EXPECT_EQ(ra_address(c, 0), (FidoAddress{2, 281, 128}));
  EXPECT_EQ(ra_address(c, 1), (FidoAddress{}));
  EXPECT_EQ(ra_address(c, 2), (FidoAddress{1, 2, 3}));
}

// The 4000-byte input is longer than the fixed read, so only its first 3186 bytes may reach raw
// and the encoded result.
TEST(RaConfig, ReadsAsMuchAsTheFileHolds) {
  auto whole = filled(4000, 5, 31);
  poke(whole, 1056, pstr("D:\\"sv));
  poke(whole, 1547, "\x00"sv);
  auto c = decode_ra_config(whole);
  EXPECT_TRUE(same(c.raw, std::vector<std::byte>(whole.begin(), whole.begin() + kRaConfigSize)));
  EXPECT_TRUE(same(encode(c), std::vector<std::byte>(whole.begin(), whole.begin() + 3186)));
  EXPECT_EQ(c.system_dir, "D:\\");

  // A file that ends inside the system directory field: the rest counts as zero.
  std::vector<std::byte> cut(whole.begin(), whole.begin() + 1058);
  c = decode_ra_config(cut);
  // The cut keeps bytes 1056 and 1057, the length 3 and the 'D'. The length still counts, so two
  // zero bytes stand in for ":\".
  EXPECT_EQ(c.system_dir, "D\0\0"sv);
  EXPECT_EQ(c.log_path, "");
  EXPECT_EQ(c.log_style, 0);
  EXPECT_EQ(ra_address(c, 0), (FidoAddress{}));

  c = decode_ra_config({});
  EXPECT_EQ(c.msgbase_dir, "");
  EXPECT_TRUE(same(encode(c), std::vector<std::byte>(kRaConfigSize)));
}

// Entry 250 starts at 1178 + 8 * 250 = 3178 and fills the last eight bytes. Entry 251 would start
// at 3186, just past the end.
TEST(RaConfig, AddressEntriesStopAtTheEndOfTheRead) {
  auto v = filled(kRaConfigSize, 9, 31);
  poke(v, 3178, "\x11\x00\x22\x00\x33\x00"sv);  // entry 250 ends at byte 3183
  auto c = decode_ra_config(v);
  EXPECT_EQ(ra_address(c, 250), (FidoAddress{0x11, 0x22, 0x33}));
  // 251 is the first entry outside and 255 the highest index an area's one-byte aka can hold.
  // Storing to them must leave raw as it was, which the comparison after the loop checks.
  for (size_t k : {251u, 255u, 100000u}) {
    EXPECT_EQ(ra_address(c, k), (FidoAddress{})) << k;
    set_ra_address(c, k, {1, 1, 1});
  }
  EXPECT_TRUE(same(c.raw, v));
  set_ra_address(c, 3, {7, 8, 9});
  // Entry 3 starts 24 bytes into the table, and its net lies 2 bytes further.
  EXPECT_EQ(get_u16(c.raw, 1178 + 24 + 2), 8);
}

TEST(ConfigStrings, LengthBytesAboveCapacityAreClamped) {
  struct Case {
    size_t off, capacity;
    // A pointer to member lets one loop check three different string fields.
    std::string RaConfig::*field;
  };
  for (auto c : {Case{995, 60, &RaConfig::msgbase_dir}, Case{1056, 121, &RaConfig::system_dir},
                 Case{1410, 136, &RaConfig::log_path}}) {
    auto v = filled(kRaConfigSize, 2, 31);
    v[c.off] = std::byte{0xFF};
    auto cfg = decode_ra_config(v);
    EXPECT_EQ((cfg.*c.field).size(), c.capacity) << c.off;
    // Writing the clamped text back would replace 0xFF with the capacity, 60 for the first case,
    // and alter a record nobody edited.
    EXPECT_TRUE(same(encode(cfg), v)) << c.off;  // an untouched field keeps its length byte
  }

  auto ra = filled(kRaMessageAreaSize, 4, 31);
  // 41 is one more than the capacity, the smallest length that has to be clamped.
  ra[0] = std::byte{41};
  auto area = decode_ra_message_area(ra);
  ASSERT_TRUE(area);
  EXPECT_EQ(area->name.size(), 40u);

  auto bbs = filled(kBbsAreaSize, 4, 31);
  bbs[0] = std::byte{30};
  auto barea = decode_bbs_area(bbs);
  ASSERT_TRUE(barea);
  EXPECT_EQ(barea->name.size(), 17u);  // never runs into the kind byte
}

TEST(RaMessageArea, DecodesFieldsAndRewritesThem) {
  auto v = filled(kRaMessageAreaSize, 1, 31);
  // 0x28 is 40, a name that fills its field completely.
  poke(v, 0, "\x28" + std::string(40, 'N'));
  poke(v, 42, "\x03"sv);
  // One poke covers two neighbouring fields: 2C 01 at 48 is 0x012C = 300, and the four flag bytes
  // follow at 50.
  poke(v, 48, "\x2C\x01\x80\x40\x00\x01"sv);
  poke(v, 127, "\x05"sv);
  auto a = decode_ra_message_area(v);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, std::string(40, 'N'));
  EXPECT_EQ(a->kind, 3);
  EXPECT_EQ(a->read_level, 300);
  EXPECT_EQ(a->read_flags, (std::array<uint8_t, 4>{0x80, 0x40, 0x00, 0x01}));
  EXPECT_EQ(a->aka, 5);
  EXPECT_TRUE(same(encode(*a), v));

  a->name = "Local";
  a->aka = 0;
  // Only the new length byte and five letters change in the name field. The 35 old N's behind them
  // stay, so an encoder that cleared the rest of the field would fail here.
  auto want = v;
  poke(want, 0, pstr("Local"sv));
  want[127] = std::byte{0};
  EXPECT_TRUE(same(encode(*a), want));
}

TEST(BbsConfig, DecodesFieldsAndAreaRecords) {
  auto v = filled(kBbsConfigSize, 6, 31);
  poke(v, 598, "\x03\x00\x2F\x02\x0A\x00"sv);  // 3:559/10
  poke(v, 624, "\x07\x00"sv);
  poke(v, 805, "\x01"sv);
  poke(v, 1911, pstr("NET MAIL"sv));
  // Starts at the kind byte: 02 is the kind, AA AA fill the undecoded bytes 19 and 20, 0A 00 is
  // the read level at 21 and the flags begin at 23.
  poke(v, 1911 + 18, "\x02\xAA\xAA\x0A\x00\x01\x02\x03\x04"sv);
  // 1911 + 39 * 199 = 9672, so this record ends exactly at byte 9711.
  poke(v, 9672, "\x00"sv);  // area 200, empty name
  poke(v, 9672 + 18, "\x09\x00\x00\xFF\xFF\x00\x00\x00\x80"sv);
  auto c = decode_bbs_config(v);
  EXPECT_EQ(c.zone, 3);
  EXPECT_EQ(c.net, 559);
  EXPECT_EQ(c.node, 10);
  EXPECT_EQ(c.netmail_board, 7);
  EXPECT_EQ(c.lastread_in_use, 1);
  EXPECT_EQ(c.areas[0].name, "NET MAIL");
  EXPECT_EQ(c.areas[0].kind, 2);
  EXPECT_EQ(c.areas[0].read_level, 10);
  EXPECT_EQ(c.areas[0].read_flags, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(c.areas[199].name, "");
  EXPECT_EQ(c.areas[199].kind, 9);
  EXPECT_EQ(c.areas[199].read_level, 65535);
  EXPECT_EQ(c.areas[199].read_flags, (std::array<uint8_t, 4>{0, 0, 0, 0x80}));
  EXPECT_TRUE(same(encode(c), v));

  c.areas[1].name = "Chat";
  c.areas[1].read_level = 1;
  auto want = v;
  // areas[1] is area 2, whose record starts at 1950. Everything around its name and read level,
  // the other areas included, must come back unchanged.
  poke(want, 1911 + 39, pstr("Chat"sv));
  poke(want, 1911 + 39 + 21, "\x01\x00"sv);
  EXPECT_TRUE(same(encode(c), want));
}

TEST(BbsConfig, ShortFileLeavesLaterAreasEmpty) {
  auto v = filled(1911 + 39 + 5, 8, 31);
  poke(v, 1911, pstr("Hi"sv));
  poke(v, 1911 + 39, pstr("Chat"sv));  // area 2 cut after its name's length byte and 4 bytes
  auto c = decode_bbs_config(v);
  EXPECT_EQ(c.areas[0].name, "Hi");
  EXPECT_EQ(c.areas[1].name, "Chat");
  EXPECT_EQ(c.areas[1].kind, 0);
  // Index 2 is area 3, the first one lying wholly beyond the end of the file.
  for (size_t n = 2; n < kConfigAreaCount; ++n) {
    ASSERT_EQ(c.areas[n].name, "") << n;
    ASSERT_EQ(c.areas[n].read_level, 0) << n;
  }
  auto none = decode_bbs_config({});
  EXPECT_EQ(none.zone, 0);
  EXPECT_EQ(none.lastread_in_use, 0);
}

// Single records must have their exact size, unlike the configuration files, where missing bytes
// count as zero. One byte either way is enough to fail.
TEST(ConfigRecords, WrongSizesAreErrors) {
  for (size_t n : {size_t{0}, kRaMessageAreaSize - 1, kRaMessageAreaSize + 1}) {
    auto a = decode_ra_message_area(std::vector<std::byte>(n));
    ASSERT_FALSE(a) << n;
    EXPECT_EQ(a.error(), n < kRaMessageAreaSize ? DecodeError::too_short : DecodeError::too_long);
  }
  for (size_t n : {size_t{0}, kBbsAreaSize - 1, kBbsAreaSize + 1}) {
    auto a = decode_bbs_area(std::vector<std::byte>(n));
    ASSERT_FALSE(a) << n;
    EXPECT_EQ(a.error(), n < kBbsAreaSize ? DecodeError::too_short : DecodeError::too_long);
  }
}

}  // namespace
}  // namespace formats
