/*
 * Checks both packet headers by decoding bytes whose values give away their offsets, then encoding
 * the result and comparing it with the input. Bytes of 0xFF tell signed fields from unsigned ones,
 * and inputs one byte short test the length limit.
 */
#include "formats/packet.h"

#include <gtest/gtest.h>

#include <vector>

namespace formats {
namespace {

// Byte i of the fixture holds i + 1, so each field's value tells which offsets it came from.
std::vector<std::byte> counting_bytes(size_t n) {
  std::vector<std::byte> b(n);
  // Starting at 1 keeps zero out of the fixture, so a field left at its default of 0 can't pass
  // for a decoded one. The longest fixture, 58 bytes, repeats no value.
  for (size_t i = 0; i < n; ++i) b[i] = std::byte(static_cast<uint8_t>(i + 1));
  return b;
}

// The little-endian word expected at `off`: for offset 4 the bytes are 5 and 6, giving 0x0605. The
// highest offset used, 52, gives 0x3635, so no expected value is negative.
int16_t pair(int off) { return static_cast<int16_t>((off + 1) | ((off + 2) << 8)); }

TEST(PacketHeader, DecodesEveryFieldFromItsOffset) {
  auto raw = counting_bytes(kPacketHeaderSize);
  auto h = decode_packet_header(raw);
  ASSERT_TRUE(h.has_value());
  struct {
    int16_t got;
    int off;
  } fields[] = {{h->orig_node, 0},      {h->dest_node, 2},   {h->year, 4},
                {h->month, 6},          {h->day, 8},         {h->hour, 10},
                {h->minute, 12},        {h->second, 14},     {h->baud, 16},
                {h->packet_type, 18},   {h->orig_net, 20},   {h->dest_net, 22},
                {h->orig_zone, 34},     {h->dest_zone, 36},  {h->ext_orig_zone, 46},
                {h->ext_dest_zone, 48}, {h->orig_point, 50}, {h->dest_point, 52}};
  for (const auto& f : fields) EXPECT_EQ(f.got, pair(f.off)) << "offset " << f.off;
  EXPECT_EQ(h->product_code, 25);
  EXPECT_EQ(h->product_revision, 26);
  EXPECT_EQ(h->password, (std::array<uint8_t, 8>{27, 28, 29, 30, 31, 32, 33, 34}));
  // The `unused` bytes are not compared here; the round trip below covers them.
  EXPECT_EQ(h->product_data, (std::array<uint8_t, 4>{55, 56, 57, 58}));
}

TEST(PacketHeader, FieldsAreSignedAndCodesUnsigned) {
  std::vector<std::byte> raw(kPacketHeaderSize, std::byte{0xFF});
  auto h = decode_packet_header(raw);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->month, -1);
  EXPECT_EQ(h->orig_net, -1);
  EXPECT_EQ(h->product_code, 255);
  EXPECT_EQ(h->product_revision, 255);
}

TEST(PacketHeader, EncodeThenDecodeGivesTheSameHeaderAndBytes) {
  auto raw = counting_bytes(kPacketHeaderSize);
  auto h = decode_packet_header(raw);
  ASSERT_TRUE(h.has_value());
  // Starts as zeros, which the fixture never holds, so a byte the encoder skipped would show as a
  // difference.
  std::vector<std::byte> out(kPacketHeaderSize);
  encode_packet_header(*h, out);
  EXPECT_EQ(out, raw);
}

TEST(PacketHeader, ShortInputIsRefused) {
  auto raw = counting_bytes(kPacketHeaderSize - 1);
  EXPECT_EQ(decode_packet_header(raw).error(), PacketError::TooShort);
  EXPECT_EQ(decode_packet_header({}).error(), PacketError::TooShort);
}

TEST(PackedMessageHeader, DecodesEncodesAndRefusesShortInput) {
  auto raw = counting_bytes(kPackedMessageHeaderSize);
  auto h = decode_packed_message_header(raw);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->type, pair(0));
  EXPECT_EQ(h->orig_node, pair(2));
  EXPECT_EQ(h->dest_node, pair(4));
  EXPECT_EQ(h->orig_net, pair(6));
  EXPECT_EQ(h->dest_net, pair(8));
  // pair() returns a signed value, so it is cast to the unsigned type of the attribute word.
  EXPECT_EQ(h->attributes, static_cast<uint16_t>(pair(10)));
  EXPECT_EQ(h->cost, pair(12));
  std::vector<std::byte> out(kPackedMessageHeaderSize);
  encode_packed_message_header(*h, out);
  EXPECT_EQ(out, raw);

  // The same two bytes must read as 0xFFFF in the attribute word but as -1 in the cost.
  std::vector<std::byte> ff(kPackedMessageHeaderSize, std::byte{0xFF});
  EXPECT_EQ(decode_packed_message_header(ff)->attributes, 0xFFFF);
  EXPECT_EQ(decode_packed_message_header(ff)->cost, -1);
  EXPECT_EQ(decode_packed_message_header(std::span(raw).first(13)).error(), PacketError::TooShort);
}

}  // namespace
}  // namespace formats
