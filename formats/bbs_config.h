// The BBS configuration files the door and the user editor read: CONFIG.RA with MESSAGES.RA on
// a RemoteAccess system, CONFIG.BBS (with its own area records) elsewhere. Only the fields the
// programs use are decoded; each record keeps all its bytes.
//
// RaConfig, the first 3186 bytes of CONFIG.RA:
//   off size field
//   995   61 msgbase_dir  Pascal string, capacity 60
//  1056  122 system_dir   Pascal string, capacity 121 (up to the address table)
//  1178    8 address k    at 1178 + 8 * k: zone, net, node as u16 at bytes 0, 2, 4; entry 0 the
//                         main address, entry k > 0 the k-th AKA
//  1410  137 log_path     Pascal string, capacity 136 (up to the log style byte)
//  1547    1 log_style    0 long lines, other short
//
// RaMessageArea, one record of MESSAGES.RA (128 bytes; record n - 1 describes area n):
//     0   41 name         Pascal string, capacity 40
//    42    1 kind         message-kind code
//    48    2 read_level   u16
//    50    4 read_flags   one byte per flag group
//   127    1 aka          index into the CONFIG.RA address table
//
// BbsConfig, the first 9711 bytes of CONFIG.BBS:
//   598    2 zone         u16, the BBS's main address
//   600    2 net          u16
//   602    2 node         u16
//   624    2 netmail_board u16
//   805    1 lastread_in_use  non-zero: the BBS keeps LASTREAD.BBS
//  1911 7800 areas        200 x BbsArea, area n at 1911 + 39 * (n - 1)
//
// BbsArea, an area record of CONFIG.BBS (39 bytes):
//     0   18 name         Pascal string, capacity 17 (up to the kind byte)
//    18    1 kind         message-kind code
//    21    2 read_level   u16
//    23    4 read_flags   one byte per flag group
//
// Both configuration files are read with one read of a fixed size; a shorter file counts as
// zero beyond its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "formats/bytes.h"

namespace formats {

inline constexpr size_t kRaConfigSize = 3186;
inline constexpr size_t kRaAddressTable = 1178;
inline constexpr size_t kRaAddressSize = 8;
inline constexpr size_t kRaMessageAreaSize = 128;
inline constexpr size_t kBbsConfigSize = 9711;
inline constexpr size_t kBbsConfigAreas = 1911;
inline constexpr size_t kBbsAreaSize = 39;
inline constexpr size_t kConfigAreaCount = 200;

struct FidoAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  bool operator==(const FidoAddress&) const = default;
};

struct RaConfig {
  std::string msgbase_dir;
  std::string system_dir;
  std::string log_path;
  uint8_t log_style = 0;
  std::array<std::byte, kRaConfigSize> raw{};  // the bytes read; the address table lives here
};

struct RaMessageArea {
  std::string name;
  uint8_t kind = 0;
  uint16_t read_level = 0;
  std::array<uint8_t, 4> read_flags{};
  uint8_t aka = 0;
  std::array<std::byte, kRaMessageAreaSize> raw{};
};

struct BbsArea {
  std::string name;
  uint8_t kind = 0;
  uint16_t read_level = 0;
  std::array<uint8_t, 4> read_flags{};
  std::array<std::byte, kBbsAreaSize> raw{};
};

struct BbsConfig {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t netmail_board = 0;
  uint8_t lastread_in_use = 0;
  std::array<BbsArea, kConfigAreaCount> areas{};  // areas[n - 1] is area n
  std::array<std::byte, kBbsConfigSize> raw{};
};

// Decodes the start of CONFIG.RA as read: bytes past 3186 are ignored, missing ones are zero.
RaConfig decode_ra_config(Bytes file_start);
// Encodes the fields over the raw bytes (the address table is written by set_ra_address).
std::array<std::byte, kRaConfigSize> encode(const RaConfig& c);

// Entry k of the address table; an entry that does not lie wholly within the 3186 bytes read
// reads as zero.
FidoAddress ra_address(const RaConfig& c, size_t k);
// Stores entry k of the address table; an entry beyond the bytes read is not stored.
void set_ra_address(RaConfig& c, size_t k, FidoAddress a);

// Decodes one MESSAGES.RA record from exactly 128 bytes.
std::expected<RaMessageArea, DecodeError> decode_ra_message_area(Bytes b);
std::array<std::byte, kRaMessageAreaSize> encode(const RaMessageArea& a);

// Decodes the start of CONFIG.BBS as read: bytes past 9711 are ignored, missing ones are zero.
BbsConfig decode_bbs_config(Bytes file_start);
// The same, into `c` where it lies: the configuration is some 25 KB, too much for a copy on the
// stack of the door's start-up.
void decode_bbs_config(Bytes file_start, BbsConfig& c);
std::array<std::byte, kBbsConfigSize> encode(const BbsConfig& c);

// Decodes one CONFIG.BBS area record from exactly 39 bytes.
std::expected<BbsArea, DecodeError> decode_bbs_area(Bytes b);
std::array<std::byte, kBbsAreaSize> encode(const BbsArea& a);

}  // namespace formats
