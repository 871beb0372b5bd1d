/*
 * Converts the two fixed-size headers of a mail packet between bytes and structs. One table per
 * header pairs offsets with members, and both decoding and encoding run from it, so a layout
 * change is made in one place. Decoders check the length first; encoders leave that to the caller.
 */
#include "formats/packet.h"

#include "formats/record_fields.h"

namespace formats {
namespace {

using P = PacketHeader;
using kPacketHeaderFields = fields::list<
    fields::at<0, &P::orig_node>, fields::at<2, &P::dest_node>, fields::at<4, &P::year>,
    fields::at<6, &P::month>, fields::at<8, &P::day>, fields::at<10, &P::hour>,
    fields::at<12, &P::minute>, fields::at<14, &P::second>, fields::at<16, &P::baud>,
    fields::at<18, &P::packet_type>, fields::at<20, &P::orig_net>, fields::at<22, &P::dest_net>,
    fields::at<24, &P::product_code>, fields::at<25, &P::product_revision>,
    fields::at<26, &P::password>, fields::at<34, &P::orig_zone>, fields::at<36, &P::dest_zone>,
    fields::at<38, &P::unused>, fields::at<46, &P::ext_orig_zone>,
    fields::at<48, &P::ext_dest_zone>, fields::at<50, &P::orig_point>,
    fields::at<52, &P::dest_point>, fields::at<54, &P::product_data>>;

using M = PackedMessageHeader;
using kMessageHeaderFields = fields::list<fields::at<0, &M::type>, fields::at<2, &M::orig_node>,
                                          fields::at<4, &M::dest_node>, fields::at<6, &M::orig_net>,
                                          fields::at<8, &M::dest_net>,
                                          fields::at<10, &M::attributes>, fields::at<12, &M::cost>>;

}  // namespace

// Bytes beyond the first 58 are ignored, so a whole packet can be passed.
std::expected<PacketHeader, PacketError> decode_packet_header(Bytes b) {
  if (b.size() < kPacketHeaderSize) return std::unexpected(PacketError::TooShort);
  // The default packet type of 2 is overwritten by what the bytes hold; another value is returned,
  // not refused.
  PacketHeader h;
  kPacketHeaderFields::decode(b, h);
  return h;
}

void encode_packet_header(const PacketHeader& h, MutableBytes out) {
  kPacketHeaderFields::encode(out, h);
}

// A type of 0 is returned like any other. With only a two-byte end marker left the result is
// TooShort, so the two endings look different to a caller.
std::expected<PackedMessageHeader, PacketError> decode_packed_message_header(Bytes b) {
  if (b.size() < kPackedMessageHeaderSize) return std::unexpected(PacketError::TooShort);
  PackedMessageHeader h;
  kMessageHeaderFields::decode(b, h);
  return h;
}

void encode_packed_message_header(const PackedMessageHeader& h, MutableBytes out) {
  kMessageHeaderFields::encode(out, h);
}

}  // namespace formats
