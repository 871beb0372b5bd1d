/*
 * Checks the QWK record codecs against blocks laid out by hand, then in round trips. The literal
 * bytes matter most: a round trip alone would also pass if encoder and decoder shared the same
 * wrong offset. The number and index tests add the inputs that must be refused, and those that
 * read as zero instead.
 */
#include "formats/qwk.h"

#include <gtest/gtest.h>

#include <vector>

#include "formats/test_records.h"

namespace formats {
namespace {

using namespace formats::testing;
using namespace std::literals;

// Turns bytes into a string of the same length, NULs included, so that they compare with "sv"
// literals and print on failure.
std::string text_of(std::span<const std::byte> b) {
  std::string s;
  for (std::byte c : b) s.push_back(static_cast<char>(c));
  return s;
}

// A header written at the offsets of the layout, as a reader writes one into a reply.
std::vector<std::byte> sample_header() {
  // Starting from blanks gives each text written below its padding.
  std::vector<std::byte> v(kQwkBlockSize, std::byte{' '});
  poke(v, 0, "+");
  poke(v, 1, "3");
  poke(v, 8, "12-24-26");
  poke(v, 16, "23:59");
  poke(v, 21, "SYSOP");
  poke(v, 46, "Nina Moreau");
  poke(v, 71, "Re: the new board");
  poke(v, 108, "1234");
  poke(v, 116, "4");
  // Six bytes from 122 to the block's end: the active mark, conference 0x2C + 0x01 * 256 = 300,
  // logical number 7 and the net tag. The "sv" suffix keeps the 0x00 from ending the text.
  poke(v, 122, "\xE1\x2C\x01\x07\x00*"sv);
  return v;
}

TEST(QwkHeader, DecodesEveryFieldAtItsOffset) {
  auto h = decode_qwk_header(sample_header());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->status, '+');
  EXPECT_TRUE(h->is_private());
  EXPECT_EQ(h->number, "3");
  EXPECT_EQ(h->date, "12-24-26");
  EXPECT_EQ(h->time, "23:59");
  EXPECT_EQ(h->to, "SYSOP");
  EXPECT_EQ(h->from, "Nina Moreau");
  EXPECT_EQ(h->subject, "Re: the new board");
  EXPECT_EQ(h->password, "");
  EXPECT_EQ(h->reference, "1234");
  EXPECT_EQ(h->blocks, "4");
  EXPECT_EQ(h->active, kQwkActive);
  EXPECT_EQ(h->conference, 300);
  EXPECT_EQ(h->logical_number, 7);
  EXPECT_EQ(h->net_tag, '*');
}

TEST(QwkHeader, EncodingWhatWasDecodedGivesTheSameBlock) {
  auto v = sample_header();
  auto h = decode_qwk_header(v);
  ASSERT_TRUE(h);
  // Byte equality holds because the sample pads with blanks; a field padded with NULs would come
  // back with blanks.
  EXPECT_TRUE(same(encode(*h), v));
}

TEST(QwkHeader, LongTextsAreCutToTheirFieldsAndNulsEndThem) {
  QwkHeader h;
  h.to = std::string(40, 'T');
  h.from = "ab";
  h.subject = "x";
  auto b = encode(h);
  EXPECT_EQ(text_of(std::span(b).subspan(21, 25)), std::string(25, 'T'));
  // From starts at 46, right after To's 25 bytes, so this also shows that the long To did not run
  // over.
  EXPECT_EQ(text_of(std::span(b).subspan(46, 25)), "ab" + std::string(23, ' '));

  auto v = sample_header();
  // Eleven bytes, just enough to cover "Nina Moreau"; what follows the first NUL must not be read.
  poke(v, 46, "Bob\0\0\0\0junk"sv);
  EXPECT_EQ(decode_qwk_header(v)->from, "Bob");
}

TEST(QwkHeader, WrongSizesAreRefused) {
  std::vector<std::byte> v(kQwkBlockSize - 1);
  EXPECT_EQ(decode_qwk_header(v).error(), DecodeError::too_short);
  v.resize(kQwkBlockSize + 1);
  EXPECT_EQ(decode_qwk_header(v).error(), DecodeError::too_long);
}

// An empty {} is nullopt. Nine digits are refused for their length although 123456789 would fit
// the type, and signs are refused even before valid digits.
TEST(QwkNumber, TakesDigitsBetweenBlanksOnly) {
  struct Case {
    std::string_view field;
    std::optional<uint32_t> value;
  } cases[] = {
      {"0", 0},    {"  42 ", 42}, {"65535", 65535},  {"99999999", 99999999},
      {"", {}},    {"   ", {}},   {"-1", {}},        {"4 2", {}},
      {"12a", {}}, {"+5", {}},    {"123456789", {}}, {"0x10", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(qwk_number(c.field), c.value) << "'" << c.field << "'";
}

TEST(QwkPacket, FirstBlockAndBbsId) {
  auto b = qwk_first_block("Produced by the door");
  EXPECT_EQ(text_of(b), "Produced by the door" + std::string(108, ' '));

  std::vector<std::byte> rep(kQwkBlockSize, std::byte{' '});
  // The blank after the name ends it here; below, the length limit ends the ten-letter name and a
  // NUL the last one.
  poke(rep, 0, "MYBBS");
  EXPECT_EQ(rep_bbsid(rep), "MYBBS");
  poke(rep, 0, "ABCDEFGHIJ");
  EXPECT_EQ(rep_bbsid(rep), "ABCDEFGH");
  poke(rep, 0, "AB\0DEFGHIJ"sv);
  EXPECT_EQ(rep_bbsid(rep), "AB");
  EXPECT_EQ(rep_bbsid({}), "");
}

TEST(QwkPacket, BlocksOfAMessageCountItsHeaderAndAtLeastOneTextBlock) {
  EXPECT_EQ(qwk_message_blocks(0), 2u);
  EXPECT_EQ(qwk_message_blocks(1), 2u);
  EXPECT_EQ(qwk_message_blocks(128), 2u);
  EXPECT_EQ(qwk_message_blocks(129), 3u);
  // 65280 bytes fill exactly 510 text blocks, and the header makes 511.
  EXPECT_EQ(qwk_message_blocks(256 * 255), 511u);
}

// Values checked against the single-precision format of the DOS BASICs (10 is 00 00 20 84).
TEST(MsBinary, WholeNumbersAcrossTheRange) {
  // 0xFFFFFF is the largest number that fills the 24-bit mantissa. 0x1000000 needs 25 bits but
  // stays exact, since the bit shifted out is 0.
  struct Case {
    uint32_t n;
    std::string_view bytes;
  } cases[] = {
      {0, "\x00\x00\x00\x00"sv},         {1, "\x00\x00\x00\x81"sv},
      {2, "\x00\x00\x00\x82"sv},         {3, "\x00\x00\x40\x82"sv},
      {10, "\x00\x00\x20\x84"sv},        {128, "\x00\x00\x00\x88"sv},
      {255, "\x00\x00\x7F\x88"sv},       {65535, "\x00\xFF\x7F\x90"sv},
      {65536, "\x00\x00\x00\x91"sv},     {0xFFFFFF, "\xFF\xFF\x7F\x98"sv},
      {0x1000000, "\x00\x00\x00\x99"sv},
  };
  for (const auto& c : cases) {
    auto b = msbin_from_u32(c.n);
    EXPECT_EQ(text_of(b), c.bytes) << c.n;
    EXPECT_EQ(msbin_to_u32(b), c.n) << c.n;
  }
  // Steps through 1, 4, 13, 40 and so on, mixing odd and even numbers of many widths; n stays
  // below 2^24 before each step, so n * 3 + 1 cannot wrap.
  for (uint32_t n = 1; n < (1u << 24); n = n * 3 + 1) EXPECT_EQ(msbin_to_u32(msbin_from_u32(n)), n);
}

TEST(MsBinary, ValuesThatAreNoBlockNumberAreRefused) {
  EXPECT_EQ(msbin_to_u32(as_bytes("\x00\x00\x00\x80"sv)), std::nullopt);  // 0.5
  EXPECT_EQ(msbin_to_u32(as_bytes("\x00\x00\x40\x81"sv)), std::nullopt);  // 1.5
  EXPECT_EQ(msbin_to_u32(as_bytes("\x00\x00\x80\x81"sv)), std::nullopt);  // -1
  // Exponent 0xA1 is 161, a width of 33 bits, one more than a uint32_t holds.
  EXPECT_EQ(msbin_to_u32(as_bytes("\x00\x00\x00\xA1"sv)), std::nullopt);  // 2^32
  EXPECT_EQ(msbin_to_u32(as_bytes("\x00\x00\x00"sv)), std::nullopt);
}

TEST(QwkIndex, RecordsRoundTripAndADamagedBlockReadsAsZero) {
  auto b = encode(QwkIndexEntry{513, 7});
  // 513 is 10 bits wide: 513 << 14 = 0x804000, whose leading 1 is dropped to give 00 40 00, then
  // exponent 138 (0x8A) and the conference.
  EXPECT_EQ(text_of(b), "\x00\x40\x00\x8A\x07"sv);
  auto e = decode_qwk_index(b);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->block, 513u);
  EXPECT_EQ(e->conference, 7);

  // The block bytes are 1.5, yet the record still decodes; only a wrong size, as in the next
  // check, is an error.
  EXPECT_EQ(decode_qwk_index(as_bytes("\x00\x00\x40\x81\x02"sv))->block, 0u);
  EXPECT_FALSE(decode_qwk_index(as_bytes("\x00\x00"sv)));
}

}  // namespace
}  // namespace formats
