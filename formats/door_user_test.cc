/*
 * Tests the door user record against bytes placed by hand at their offsets, so a layout mistake
 * shared by decoder and encoder still shows. One sample record feeds the decoding and rewriting
 * tests; the bit tests start from new_door_user and look at area_bits or at the encoded bytes.
 */
#include "formats/door_user.h"

#include <gtest/gtest.h>

#include <vector>

#include "formats/test_records.h"

namespace formats {
namespace {

using namespace formats::testing;
using namespace std::literals;

std::vector<std::byte> sample_record() {
  std::vector<std::byte> v(kDoorUserSize);
  // The sv literals carry their length, so embedded NULs are written too.
  poke(v, 0, "JOHN SMITH\0\x7F\x7F"sv);       // garbage after the terminator
  poke(v, 35, "\x1D"sv);                      // options
  poke(v, 36, "\x78\x56\x34\x12"sv);          // last_download_time
  // Low byte first: 0x00010010 is 65552, a value that needs more than 16 bits.
  poke(v, 40, "\x10\x00\x01\x00"sv);          // messages_downloaded 65552
  // 0x002F is bits 0..3, the marker, plus bit 5, which is position 5 and so area 1.
  poke(v, 44, "\x2F\x00"sv);                  // marker and area 1
  // 0x3800 is bit 11 (position 203, area 199) plus bits 12 and 13, the packer number 3.
  poke(v, 68, "\x00\x38"sv);                  // word 12: area 199, packer 3
  poke(v, 70, "\x05\x00\x06\x00\xFF\xFF"sv);  // counters, point -1
  return v;
}

TEST(DoorUser, DecodesEveryFieldAtItsOffset) {
  auto r = decode_door_user(sample_record());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name, "JOHN SMITH");
  EXPECT_EQ(r->options, 0x1D);
  EXPECT_EQ(r->last_download_time, 0x12345678u);
  EXPECT_EQ(r->messages_downloaded, 65552u);
  EXPECT_EQ(r->area_bits[0], 0x002F);
  EXPECT_EQ(r->area_bits[12], 0x3800);
  EXPECT_EQ(r->mailbags_downloaded, 5);
  EXPECT_EQ(r->mailbags_uploaded, 6);
  EXPECT_EQ(r->point, -1);
  EXPECT_TRUE(has_saved_defaults(*r));
  EXPECT_TRUE(is_default_area(*r, 1));
  EXPECT_TRUE(is_default_area(*r, 199));
  EXPECT_EQ(packer(*r), Packer::lharc);
  EXPECT_EQ(protocol(*r), Protocol::ask);
}

TEST(DoorUser, FullLengthNameHasNoTerminator) {
  auto v = sample_record();
  // With all 35 bytes used, the next byte is the options byte 0x1D, so only the field size can end
  // the name.
  poke(v, 0, std::string(35, 'Z'));
  auto r = decode_door_user(v);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name, std::string(35, 'Z'));  // the options byte is not part of it
}

TEST(DoorUser, RewriteKeepsUntouchedBytesAndPadsAChangedName) {
  auto v = sample_record();
  auto r = decode_door_user(v);
  ASSERT_TRUE(r);
  EXPECT_TRUE(same(encode(*r), v));

  r->name = "JO";
  r->mailbags_uploaded = 7;
  auto want = v;
  // The whole field is zeroed first because a changed name must also remove the 0x7F bytes behind
  // the old terminator.
  poke(want, 0, std::string(35, '\0'));
  poke(want, 0, "JO");
  // Only the low byte of the u16 at 72 changes, from 6 to 7.
  want[72] = std::byte{7};
  EXPECT_TRUE(same(encode(*r), want));

  r->name = std::string(40, 'Q');  // cut to the field
  auto out = encode(*r);
  EXPECT_EQ(get_cstring(out, 0, 35), std::string(35, 'Q'));
  // A name written past its 35 bytes would have overwritten this options byte.
  EXPECT_EQ(get_u8(out, 35), 0x1D);
}

TEST(DoorUser, NewRecordAndSentinels) {
  std::vector<std::byte> want(kDoorUserSize);
  poke(want, 0, "MARY JONES");
  want[35] = std::byte{2};
  // Point -1 is 0xFFFF as an i16.
  want[74] = want[75] = std::byte{0xFF};
  EXPECT_TRUE(same(encode(new_door_user("MARY JONES")), want));

  auto low = door_user_sentinel(std::byte{0x00});
  auto high = door_user_sentinel(std::byte{0xFF});
  auto lo = decode_door_user(low);
  auto hi = decode_door_user(high);
  ASSERT_TRUE(lo && hi);
  EXPECT_EQ(lo->name, "");
  // An all-0xFF record has no NUL, so its name runs to the full 35 bytes.
  EXPECT_EQ(hi->name, std::string(35, '\xFF'));
  EXPECT_EQ(hi->point, -1);
  EXPECT_TRUE(same(encode(*hi), std::vector<std::byte>(high.begin(), high.end())));
}

TEST(DoorUser, AreaPositionsLandOnTheirBytes) {
  struct Case {
    int area;
    size_t byte;  // offset in the record
    uint8_t bit;
  };
  // The cases sit on byte and word edges. Area 11 is position 15, the top bit of word 0 and so
  // byte 45, bit 7; area 12 is position 16, the lowest bit of byte 46. Area 100 is position 104:
  // word 6, bit 8, which is bit 0 of byte 57.
  for (auto c : {Case{1, 44, 0x20}, Case{11, 45, 0x80}, Case{12, 46, 0x01}, Case{100, 57, 0x01},
                 Case{199, 69, 0x08}}) {
    DoorUserRecord r = new_door_user("X");
    set_default_area(r, c.area, true);
    auto out = encode(r);
    for (size_t off = 44; off < 70; ++off)
      EXPECT_EQ(get_u8(out, off), off == c.byte ? c.bit : 0) << c.area << " @" << off;
    EXPECT_TRUE(is_default_area(r, c.area));
    set_default_area(r, c.area, false);
    EXPECT_EQ(r.area_bits, (std::array<uint16_t, 13>{}));
  }
  for (int area : {0, 200, -1, 1000}) {
    DoorUserRecord r = new_door_user("X");
    set_default_area(r, area, true);
    EXPECT_EQ(r.area_bits, (std::array<uint16_t, 13>{})) << area;
    // With every bit set, only the range check can make the answer false.
    r.area_bits.fill(0xFFFF);
    EXPECT_FALSE(is_default_area(r, area)) << area;
  }
}

TEST(DoorUser, PackerAndProtocolShareWordTwelveWithAreas) {
  struct Case {
    Packer p;
    Protocol q;
    uint16_t word;
  };
  // For the first case, pkarc gives 1 << 12 = 0x1000 and xmodem 1 << 14 = 0x4000, together 0x5000.
  for (auto c :
       {Case{Packer::pkarc, Protocol::xmodem, 0x5000},
        Case{Packer::pkzip, Protocol::ymodem, 0xA000},
        Case{Packer::lharc, Protocol::zmodem, 0xF000}, Case{Packer::none, Protocol::ask, 0x0000}}) {
    DoorUserRecord r = new_door_user("X");
    set_default_area(r, 199, true);
    // Both fields start with all their bits set, so a setter that only ORs its value in would fail
    // for the smaller numbers that follow.
    set_packer(r, Packer::lharc);
    set_protocol(r, Protocol::zmodem);
    set_packer(r, c.p);
    set_protocol(r, c.q);
    // 0x0800 is area 199, which shares the word and must survive all four calls.
    EXPECT_EQ(r.area_bits[12], c.word | 0x0800);
    EXPECT_EQ(packer(r), c.p);
    EXPECT_EQ(protocol(r), c.q);
  }
  // LHARC and Zmodem set the top four positions, which are no areas.
  DoorUserRecord r = new_door_user("X");
  set_packer(r, Packer::lharc);
  set_protocol(r, Protocol::zmodem);
  for (int a = 1; a <= 200; ++a) EXPECT_FALSE(is_default_area(r, a)) << a;
}

TEST(DoorUser, ClearingAreasKeepsPackerAndProtocol) {
  DoorUserRecord r = new_door_user("X");
  r.area_bits.fill(0xFFFF);
  clear_default_areas(r);
  EXPECT_FALSE(has_saved_defaults(r));
  EXPECT_EQ(packer(r), Packer::lharc);
  EXPECT_EQ(protocol(r), Protocol::zmodem);
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(r.area_bits[i], 0) << i;
  EXPECT_EQ(r.area_bits[12], 0xF000);

  for (uint16_t marker : {0x1, 0x2, 0x4, 0x8}) {
    r.area_bits[0] = marker;
    EXPECT_TRUE(has_saved_defaults(r)) << marker;
  }
  // Every bit but the marker's: areas in word 0 must not count as saved defaults.
  r.area_bits[0] = 0xFFF0;
  EXPECT_FALSE(has_saved_defaults(r));
  set_defaults_marker(r);
  EXPECT_EQ(r.area_bits[0], 0xFFFF);
}

TEST(DoorUser, WrongSizesAreErrors) {
  for (auto [size, want] : {std::pair{size_t{0}, DecodeError::too_short},
                            std::pair{kDoorUserSize - 1, DecodeError::too_short},
                            std::pair{kDoorUserSize + 1, DecodeError::too_long}}) {
    auto r = decode_door_user(std::vector<std::byte>(size));
    ASSERT_FALSE(r) << size;
    EXPECT_EQ(r.error(), want) << size;
  }
}

}  // namespace
}  // namespace formats
