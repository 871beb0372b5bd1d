// FidoNet type 2 mail packets: the packet header and the packed message header.
//
// Packet header, 58 bytes at the start of the file, 16-bit fields little-endian and signed:
//   0 orig node   2 dest node   4 year   6 month (0 = January)   8 day   10 hour   12 minute
//  14 second     16 baud (or a program version)   18 packet type (2)   20 orig net   22 dest net
//  24 product code (u8)   25 product revision (u8)   26 password, 8 bytes, blank or NUL padded
//  34 orig zone   36 dest zone   38 8 bytes unused by us
//  46 orig zone, extended header   48 dest zone, extended header   50 orig point   52 dest point
//  54 4 bytes product-specific data
//
// Packed message header, 14 bytes, then four NUL-terminated strings (date, to, from, subject)
// and the NUL-terminated text:
//   0 message type (0 ends the packet)   2 orig node   4 dest node   6 orig net   8 dest net
//  10 attribute word (u16)   12 cost
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>

#include "formats/bytes.h"

namespace formats {

inline constexpr size_t kPacketHeaderSize = 58;
inline constexpr size_t kPackedMessageHeaderSize = 14;

enum class PacketError { TooShort };

struct PacketHeader {
  int16_t orig_node = 0;
  int16_t dest_node = 0;
  int16_t year = 0;
  int16_t month = 0;
  int16_t day = 0;
  int16_t hour = 0;
  int16_t minute = 0;
  int16_t second = 0;
  int16_t baud = 0;
  int16_t packet_type = 2;
  int16_t orig_net = 0;
  int16_t dest_net = 0;
  uint8_t product_code = 0;
  uint8_t product_revision = 0;
  std::array<uint8_t, 8> password{};
  int16_t orig_zone = 0;
  int16_t dest_zone = 0;
  std::array<uint8_t, 8> unused{};
  int16_t ext_orig_zone = 0;
  int16_t ext_dest_zone = 0;
  int16_t orig_point = 0;
  int16_t dest_point = 0;
  std::array<uint8_t, 4> product_data{};
  bool operator==(const PacketHeader&) const = default;
};

struct PackedMessageHeader {
  int16_t type = 2;
  int16_t orig_node = 0;
  int16_t dest_node = 0;
  int16_t orig_net = 0;
  int16_t dest_net = 0;
  uint16_t attributes = 0;
  int16_t cost = 0;
  bool operator==(const PackedMessageHeader&) const = default;
};

// The packet header from the first 58 bytes of `b`; TooShort when fewer are there.
std::expected<PacketHeader, PacketError> decode_packet_header(Bytes b);
// Writes the header into the first 58 bytes of `out` (which must hold them).
void encode_packet_header(const PacketHeader& h, MutableBytes out);

// The message header from the first 14 bytes of `b`; TooShort when fewer are there.
std::expected<PackedMessageHeader, PacketError> decode_packed_message_header(Bytes b);
// Writes the header into the first 14 bytes of `out` (which must hold them).
void encode_packed_message_header(const PackedMessageHeader& h, MutableBytes out);

}  // namespace formats
