/*
 * Checks each record by laying known bytes at literal offsets over patterned filler, decoding, and
 * encoding again. An untouched record must come back byte for byte, which also covers the bytes no
 * member holds. The user and exit information tests then change members and list exactly which
 * offsets may differ. Inputs of the wrong size must be refused.
 */
#include "formats/ra250.h"

#include <gtest/gtest.h>

#include <vector>

#include "formats/test_records.h"

namespace formats {
namespace {

using namespace formats::testing;
using namespace std::literals;

TEST(Ra250Config, DecodesTheFieldsTheProgramsUse) {
  auto v = filled(kRa250ConfigSize, 3, 7);
  poke(v, 0, "\x50\x02"sv);
  poke(v, 995, pstr("C:\\RA\\MSGBASE"));
  poke(v, 1056, pstr("C:\\RA"));
  poke(v, 1178, "\x02\x00\x20\x01\x03\x00\x00\x00"sv);  // 2:288/3
  // The last entry of the table, at 1178 + 72 = 1250.
  poke(v, 1178 + 8 * 9, "\x05\x00\x06\x00\x07\x00\x00\x00"sv);
  poke(v, 1374, pstr("Sam Sysop"));
  poke(v, 1258, pstr("Sample Board"));
  poke(v, 2503, pstr("Dunvane"));
  poke(v, 1410, pstr("C:\\RA\\RA.LOG"));
  poke(v, 1538, "\x01\x00"sv);
  poke(v, 1547, "\x00"sv);
  auto c = decode_ra250_config(v);
  ASSERT_TRUE(c);
  EXPECT_TRUE(says_ra250(v));
  EXPECT_EQ(c->version, kRa250Version);
  EXPECT_EQ(c->msgbase_dir, "C:\\RA\\MSGBASE");
  EXPECT_EQ(c->system_dir, "C:\\RA");
  EXPECT_EQ(c->sysop_name, "Sam Sysop");
  EXPECT_EQ(c->system_name, "Sample Board");
  EXPECT_EQ(c->location, "Dunvane");
  EXPECT_EQ(c->log_path, "C:\\RA\\RA.LOG");
  EXPECT_EQ(c->multi_line, 1);
  EXPECT_EQ(c->log_style, 0);
  EXPECT_EQ(ra250_address(*c, 0), (FidoAddress{2, 288, 3}));
  EXPECT_EQ(ra250_address(*c, 9), (FidoAddress{5, 6, 7}));
  EXPECT_EQ(ra250_address(*c, 10), FidoAddress{});  // past the table: not the bytes after it
  EXPECT_TRUE(differing(encode(*c), v).empty());

  EXPECT_FALSE(decode_ra250_config(std::span(v).first(kRa250ConfigSize - 1)));
  // The bytes 11 01 read as 0x0111, which is not this layout's version.
  poke(v, 0, "\x11\x01"sv);
  EXPECT_FALSE(says_ra250(v));
  EXPECT_FALSE(says_ra250(std::span(v).first(1)));
}

TEST(Ra250MessageArea, NamesItsOwnAreaNumber) {
  auto v = filled(kRa250MessageAreaSize, 11, 3);
  poke(v, 0, "\x2A\x00"sv);
  poke(v, 4, pstr("FidoNet netmail"));
  poke(v, 45, "\x01"sv);
  poke(v, 52, "\x64\x00"sv);
  poke(v, 54, "\x80\x00\x01\x00"sv);
  poke(v, 143, "\x02"sv);
  auto a = decode_ra250_message_area(v);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->area_number, 42);
  EXPECT_EQ(a->name, "FidoNet netmail");
  EXPECT_EQ(a->kind, 1);
  EXPECT_EQ(a->read_level, 100);
  EXPECT_EQ(a->read_flags, (std::array<uint8_t, 4>{0x80, 0, 1, 0}));
  EXPECT_EQ(a->aka, 2);
  EXPECT_TRUE(differing(encode(*a), v).empty());
  // A shorter area record is refused, not decoded in part.
  EXPECT_FALSE(decode_ra250_message_area(std::span(v).first(kBbsAreaSize)));
}

TEST(Ra250User, DecodesAndWritesTheThirtyTwoBitHighRead) {
  auto v = filled(kRa250UserSize, 5, 13);
  // The date starts after its length byte at 425, which keeps its filler value: 5 + 425 * 13 is
  // 154 modulo 256. The date must decode all the same, and the byte must survive encoding.
  poke(v, 426, "11-30-26");
  poke(v, 436, "\x80\x01\x00\xFF"sv);
  poke(v, 452, "\x01\x00\x01\x00"sv);
  auto r = decode_ra250_user(v);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->last_call_date, "11-30-26");
  EXPECT_EQ(r->flags, (std::array<uint8_t, 4>{0x80, 0x01, 0x00, 0xFF}));
  EXPECT_EQ(r->high_read, 0x00010001u);
  EXPECT_TRUE(differing(encode(*r), v).empty());
  r->high_read = 0x0203;
  auto out = encode(*r);
  // The bytes go from 01 00 01 00 to 03 02 00 00. Offset 454 shows that the upper half is written
  // too; 455 is zero both times.
  EXPECT_EQ(differing(out, v), (std::vector<size_t>{452, 453, 454}));
  EXPECT_EQ(get_u32(out, 452), 0x0203u);
}

TEST(Ra250ExitInfo, CarriesTheCallerAndHisRecordNumber) {
  auto v = filled(kRa250ExitInfoSize, 9, 5);
  poke(v, 241 + 426, "12-01-26");
  poke(v, 693, "\x10\x00\x00\x00"sv);
  // All bits set must read as -1, so the record number is signed.
  poke(v, 1299, "\xFF\xFF"sv);
  poke(v, 1301, "\x10\x00"sv);
  auto e = decode_ra250_exit_info(v);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->user.last_call_date, "12-01-26");
  EXPECT_EQ(e->user.high_read, 16u);
  EXPECT_EQ(e->user_record_number, -1);
  EXPECT_EQ(e->read_thru, 16);
  EXPECT_TRUE(differing(encode(*e), v).empty());
  e->user_record_number = 3;
  e->user.high_read = 0x1234;
  e->read_thru = 0x1234;
  // Two bytes change in each of the three fields; the upper half of the high message read at 695
  // stays zero.
  EXPECT_EQ(differing(encode(*e), v), (std::vector<size_t>{693, 694, 1299, 1300, 1301, 1302}));
  EXPECT_FALSE(decode_ra250_exit_info(std::span(v).first(453)));
}

}  // namespace
}  // namespace formats
