// The door user file DVN_CONF.SYS: 76-byte records with no header, sorted by name, between an
// all-0x00 first record and an all-0xFF last record.
//
// DoorUserRecord (76 bytes):
//   off size field
//     0   35 name                 upper case, NUL-padded; 35 characters leave no terminator
//    35    1 options              bits, see kOption*; bits 5..7 carried unchanged
//    36    4 last_download_time   u32, seconds since 1 January 1970
//    40    4 messages_downloaded  u32
//    44   26 area_bits            13 x u16; position p is bit (p % 16) of word (p / 16):
//                                   0..3     saved-defaults marker (any set: defaults saved)
//                                   4        area 0, never set
//                                   5..203   area a (1..199) at position a + 4
//                                   204,205  packer (bits 13, 12 of word 12 as a number 0..3)
//                                   206,207  protocol (bits 15, 14 of word 12 as a number 0..3)
//    70    2 mailbags_downloaded  u16
//    72    2 mailbags_uploaded    u16
//    74    2 point                i16, -1 while the record is not yet in the file
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "formats/bytes.h"

namespace formats {

inline constexpr size_t kDoorUserSize = 76;
inline constexpr size_t kDoorUserNameSize = 35;
inline constexpr int kDoorUserLastArea = 199;  // area 200 has no position in area_bits

inline constexpr uint8_t kOptionNoOutsideSearch = 0x01;  // set: no search outside selected areas
inline constexpr uint8_t kOptionNamedMailbags = 0x02;
inline constexpr uint8_t kOptionDetail = 0x04;
inline constexpr uint8_t kOptionPackOwn = 0x08;
inline constexpr uint8_t kOptionAskMaximum = 0x10;
// Set: the pack writes a QWK packet; shown only while the setup switch QWK is on.
inline constexpr uint8_t kOptionQwk = 0x20;

enum class Packer : uint8_t { none = 0, pkarc = 1, pkzip = 2, lharc = 3 };
enum class Protocol : uint8_t { ask = 0, xmodem = 1, ymodem = 2, zmodem = 3 };

struct DoorUserRecord {
  std::string name;  // up to 35 bytes, stops at the first NUL
  uint8_t options = 0;
  uint32_t last_download_time = 0;
  uint32_t messages_downloaded = 0;
  std::array<uint16_t, 13> area_bits{};
  uint16_t mailbags_downloaded = 0;
  uint16_t mailbags_uploaded = 0;
  int16_t point = 0;
  std::array<std::byte, kDoorUserSize> raw{};  // the bytes decoded from; base for encoding
};

// Decodes one record from exactly 76 bytes.
std::expected<DoorUserRecord, DecodeError> decode_door_user(Bytes b);

// Encodes a record; a name longer than 35 bytes is cut, a changed name is NUL-padded, and an
// unchanged one keeps the bytes after its terminator as they were read.
std::array<std::byte, kDoorUserSize> encode(const DoorUserRecord& r);

// The record of a caller new to the door: all zero, options 2, point -1, the given name.
DoorUserRecord new_door_user(std::string_view name);

// The first (0x00) and last (0xFF) records of the file.
std::array<std::byte, kDoorUserSize> door_user_sentinel(std::byte fill);

// Bit position p (0..207) of area_bits.
bool area_position(const DoorUserRecord& r, int p);
void set_area_position(DoorUserRecord& r, int p, bool on);

// True when any of positions 0..3 (the saved-defaults marker) is set.
bool has_saved_defaults(const DoorUserRecord& r);
// Sets all four marker positions.
void set_defaults_marker(DoorUserRecord& r);
// Clears positions 0..203 (marker and areas), keeping packer and protocol.
void clear_default_areas(DoorUserRecord& r);

// Whether area a is a default area; false for any area outside 1..199.
bool is_default_area(const DoorUserRecord& r, int area);
// Sets or clears area a; an area outside 1..199 has no place and is ignored.
void set_default_area(DoorUserRecord& r, int area, bool on);

Packer packer(const DoorUserRecord& r);
void set_packer(DoorUserRecord& r, Packer p);
Protocol protocol(const DoorUserRecord& r);
void set_protocol(DoorUserRecord& r, Protocol p);

}  // namespace formats
