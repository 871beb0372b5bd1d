/*
 * Checks the caller records by poking bytes at fixed offsets, decoding, editing fields and
 * encoding again. The offsets returned by differing() show that an edit touches its own bytes and
 * no others. Wrong sizes are tried on all three decoders at the end.
 */
#include "formats/bbs_users.h"

#include <gtest/gtest.h>

#include <vector>

#include "formats/test_records.h"

namespace formats {
namespace {

using namespace formats::testing;
using namespace std::literals;

TEST(BbsUser, DecodesFieldsAndRewritesOnlyWhatChanged) {
  auto v = filled(kBbsUserSize, 7, 29);
  poke(v, 110, "\0"sv);  // a length byte of 0 does not hide the date
  poke(v, 111, "12-31-93");
  poke(v, 120, "\x80\x01\x00\xFF"sv);
  // 39 30 is 0x3039 = 12345, low byte first.
  poke(v, 130, "\x39\x30"sv);
  auto r = decode_bbs_user(v);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->last_call_date, "12-31-93");
  EXPECT_EQ(r->flags, (std::array<uint8_t, 4>{0x80, 0x01, 0x00, 0xFF}));
  EXPECT_EQ(r->high_read, 12345);
  EXPECT_TRUE(differing(encode(*r), v).empty());

  r->high_read = 0x0102;
  auto out = encode(*r);
  EXPECT_EQ(differing(out, v), (std::vector<size_t>{130, 131}));
  EXPECT_EQ(get_u16(out, 130), 0x0102);

  // Encoding starts from the bytes first decoded, not from the previous output, so the expected
  // image needs both the new date and the high_read set earlier.
  r->last_call_date = "01-02";
  out = encode(*r);
  EXPECT_EQ(get_u8(out, 110), 8);
  auto want = v;
  // The length byte, 0 until now, becomes 8 because the date changed, though the text has only
  // five characters.
  poke(want, 110, pstr("01-02\0\0\0"sv));
  poke(want, 130, "\x02\x01"sv);
  EXPECT_TRUE(differing(out, want).empty());
}

TEST(ExitInfo, HoldsTheUserRecordAtItsOffset) {
  auto v = filled(kExitInfoSize, 3, 29);
  // 351 is 241 + 110, the date's place inside the embedded user record. The flags and the high
  // message read follow at 241 + 120 and 241 + 130.
  poke(v, 351, pstr("07-04-94"sv));
  poke(v, 361, "\x01\x02\x04\x08"sv);
  poke(v, 371, "\xE8\x03"sv);  // high message read 1000
  poke(v, 445, "\x2A\x00"sv);  // record 42
  // 0x03E7 is 999, deliberately one less than the high message read, so that mixing up the two
  // fields would show.
  poke(v, 447, "\xE7\x03"sv);
  auto e = decode_exit_info(v);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->user.last_call_date, "07-04-94");
  EXPECT_EQ(e->user.flags, (std::array<uint8_t, 4>{1, 2, 4, 8}));
  EXPECT_EQ(e->user.high_read, 1000);
  EXPECT_EQ(e->user_record_number, 42);
  EXPECT_EQ(e->last_read, 999);
  EXPECT_TRUE(differing(encode(*e), v).empty());

  e->user.high_read = 0xBEEF;
  e->last_read = 0xBEEF;
  auto out = encode(*e);
  // Both bytes of each word differ from the old ones, and nothing else in the 453 bytes may move.
  EXPECT_EQ(differing(out, v), (std::vector<size_t>{371, 372, 447, 448}));
  EXPECT_EQ(get_u16(out, kExitInfoHighRead), 0xBEEF);
  EXPECT_EQ(get_u16(out, kExitInfoLastRead), 0xBEEF);
}

TEST(LastRead, WordsRunFromAreaOneToTwoHundred) {
  std::vector<std::byte> v(kLastReadSize);
  poke(v, 0, "\x01\x00"sv);
  // 00 01 is 256 and would read as 1 with the bytes swapped.
  poke(v, 2, "\x00\x01"sv);
  // Area 200 is the last word, at 2 * 199 = 398.
  poke(v, 398, "\xFF\xFF"sv);
  auto r = decode_last_read(v);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->areas[0], 1);
  EXPECT_EQ(r->areas[1], 256);
  EXPECT_EQ(r->areas[199], 65535);
  EXPECT_TRUE(differing(encode(*r), v).empty());

  auto out = encode(uniform_last_read(0x1234));
  for (size_t off = 0; off < kLastReadSize; off += 2) ASSERT_EQ(get_u16(out, off), 0x1234) << off;
}

TEST(BbsUserFiles, WrongSizesAreErrors) {
  using Decoder = DecodeError (*)(Bytes);
  // Lambdas without captures convert to one function pointer type, which lets decoders with
  // different result types share the loop. They call error() unchecked, so only sizes that must
  // fail may be passed.
  for (auto [record, decoder] :
       {std::pair<size_t, Decoder>{kBbsUserSize,
                                   [](Bytes b) { return decode_bbs_user(b).error(); }},
        std::pair<size_t, Decoder>{kExitInfoSize,
                                   [](Bytes b) { return decode_exit_info(b).error(); }},
        std::pair<size_t, Decoder>{kLastReadSize,
                                   [](Bytes b) { return decode_last_read(b).error(); }}}) {
    EXPECT_EQ(decoder(std::vector<std::byte>(0)), DecodeError::too_short) << record;
    EXPECT_EQ(decoder(std::vector<std::byte>(record - 1)), DecodeError::too_short) << record;
    EXPECT_EQ(decoder(std::vector<std::byte>(record + 1)), DecodeError::too_long) << record;
  }
}

}  // namespace
}  // namespace formats
