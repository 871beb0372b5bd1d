/*
 * Converts the two fixed-size packet headers between bytes and structs, one field at a time at
 * literal offsets. Each decoder checks the length once, which covers the reads after it; the
 * encoders check nothing and depend on the caller's buffer. A pair shares its offsets and covers
 * every byte of its header, so decoding and encoding again restores the bytes. Field values are
 * passed on unjudged, so the caller has to look at the packet and message types.
 */
#include "formats/packet.h"

namespace formats {
namespace {

// The cast keeps the bit pattern: -1 is stored as 0xFFFF, which the signed read turns back into
// -1.
void put_i16(MutableBytes b, size_t off, int16_t v) { put_u16(b, off, static_cast<uint16_t>(v)); }

}  // namespace

std::expected<PacketHeader, PacketError> decode_packet_header(Bytes b) {
  // Only shorter input is refused, so a whole packet may be passed; bytes past the header are
  // ignored.
  if (b.size() < kPacketHeaderSize) return std::unexpected(PacketError::TooShort);
  PacketHeader h;
  h.orig_node = get_i16(b, 0);
  h.dest_node = get_i16(b, 2);
  h.year = get_i16(b, 4);
  h.month = get_i16(b, 6);
  h.day = get_i16(b, 8);
  h.hour = get_i16(b, 10);
  h.minute = get_i16(b, 12);
  h.second = get_i16(b, 14);
  h.baud = get_i16(b, 16);
  h.packet_type = get_i16(b, 18);
  h.orig_net = get_i16(b, 20);
  h.dest_net = get_i16(b, 22);
  h.product_code = get_u8(b, 24);
  h.product_revision = get_u8(b, 25);
  // Copied with its padding, so a comparison must allow for trailing blanks or NULs.
  for (size_t i = 0; i < h.password.size(); ++i) h.password[i] = get_u8(b, 26 + i);
  h.orig_zone = get_i16(b, 34);
  h.dest_zone = get_i16(b, 36);
  for (size_t i = 0; i < h.unused.size(); ++i) h.unused[i] = get_u8(b, 38 + i);
  h.ext_orig_zone = get_i16(b, 46);
  h.ext_dest_zone = get_i16(b, 48);
  h.orig_point = get_i16(b, 50);
  h.dest_point = get_i16(b, 52);
  for (size_t i = 0; i < h.product_data.size(); ++i) h.product_data[i] = get_u8(b, 54 + i);
  return h;
}

void encode_packet_header(const PacketHeader& h, MutableBytes out) {
  put_i16(out, 0, h.orig_node);
  put_i16(out, 2, h.dest_node);
  put_i16(out, 4, h.year);
  put_i16(out, 6, h.month);
  put_i16(out, 8, h.day);
  put_i16(out, 10, h.hour);
  put_i16(out, 12, h.minute);
  put_i16(out, 14, h.second);
  put_i16(out, 16, h.baud);
  put_i16(out, 18, h.packet_type);
  put_i16(out, 20, h.orig_net);
  put_i16(out, 22, h.dest_net);
  put_u8(out, 24, h.product_code);
  put_u8(out, 25, h.product_revision);
  for (size_t i = 0; i < h.password.size(); ++i) put_u8(out, 26 + i, h.password[i]);
  put_i16(out, 34, h.orig_zone);
  put_i16(out, 36, h.dest_zone);
  for (size_t i = 0; i < h.unused.size(); ++i) put_u8(out, 38 + i, h.unused[i]);
  put_i16(out, 46, h.ext_orig_zone);
  put_i16(out, 48, h.ext_dest_zone);
  put_i16(out, 50, h.orig_point);
  put_i16(out, 52, h.dest_point);
  for (size_t i = 0; i < h.product_data.size(); ++i) put_u8(out, 54 + i, h.product_data[i]);
}

std::expected<PackedMessageHeader, PacketError> decode_packed_message_header(Bytes b) {
  // A lone two-byte zero type at the end of a packet also gives TooShort, as it is less than 14
  // bytes.
  if (b.size() < kPackedMessageHeaderSize) return std::unexpected(PacketError::TooShort);
  PackedMessageHeader h;
  h.type = get_i16(b, 0);
  h.orig_node = get_i16(b, 2);
  h.dest_node = get_i16(b, 4);
  h.orig_net = get_i16(b, 6);
  h.dest_net = get_i16(b, 8);
  h.attributes = get_u16(b, 10);
  h.cost = get_i16(b, 12);
  return h;
}

void encode_packed_message_header(const PackedMessageHeader& h, MutableBytes out) {
  put_i16(out, 0, h.type);
  put_i16(out, 2, h.orig_node);
  put_i16(out, 4, h.dest_node);
  put_i16(out, 6, h.orig_net);
  put_i16(out, 8, h.dest_net);
  put_u16(out, 10, h.attributes);
  put_i16(out, 12, h.cost);
}

}  // namespace formats
