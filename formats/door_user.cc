/*
 * Turns 76-byte door user records into DoorUserRecord and back, and reads and edits the bits
 * packed into area_bits. Decoding keeps the whole record in raw and encoding starts from that
 * copy, so bytes that no field covers survive a rewrite. The area, packer and protocol helpers
 * touch only area_bits in memory; their changes reach the bytes when encode runs.
 */
#include "formats/door_user.h"

#include <algorithm>

namespace formats {
namespace {

constexpr size_t kAreaBits = 44;

}  // namespace

std::expected<DoorUserRecord, DecodeError> decode_door_user(Bytes b) {
  if (auto ok = check_size(b, kDoorUserSize); !ok) return std::unexpected(ok.error());
  DoorUserRecord r;
  std::copy(b.begin(), b.end(), r.raw.begin());
  r.name = get_cstring(b, 0, kDoorUserNameSize);
  r.options = get_u8(b, 35);
  r.last_download_time = get_u32(b, 36);
  r.messages_downloaded = get_u32(b, 40);
  for (size_t i = 0; i < r.area_bits.size(); ++i) r.area_bits[i] = get_u16(b, kAreaBits + 2 * i);
  r.mailbags_downloaded = get_u16(b, 70);
  r.mailbags_uploaded = get_u16(b, 72);
  r.point = get_i16(b, 74);
  return r;
}

std::array<std::byte, kDoorUserSize> encode(const DoorUserRecord& r) {
  std::array<std::byte, kDoorUserSize> out = r.raw;
  MutableBytes b(out);
  // Compared with the name still in raw: writing an equal name would pad over the bytes behind its
  // terminator.
  if (get_cstring(b, 0, kDoorUserNameSize) != r.name) put_cstring(b, 0, kDoorUserNameSize, r.name);
  put_u8(b, 35, r.options);
  put_u32(b, 36, r.last_download_time);
  put_u32(b, 40, r.messages_downloaded);
  for (size_t i = 0; i < r.area_bits.size(); ++i) put_u16(b, kAreaBits + 2 * i, r.area_bits[i]);
  put_u16(b, 70, r.mailbags_downloaded);
  put_u16(b, 72, r.mailbags_uploaded);
  put_u16(b, 74, static_cast<uint16_t>(r.point));
  return out;
}

DoorUserRecord new_door_user(std::string_view name) {
  DoorUserRecord r;
  r.name = name.substr(0, kDoorUserNameSize);
  r.options = kOptionNamedMailbags;
  r.point = -1;
  return r;
}

std::array<std::byte, kDoorUserSize> door_user_sentinel(std::byte fill) {
  std::array<std::byte, kDoorUserSize> out;
  out.fill(fill);
  return out;
}

// No range check here: p must be 0..207. Position 203 is word 12, bit 11.
bool area_position(const DoorUserRecord& r, int p) {
  return (r.area_bits[static_cast<size_t>(p / 16)] >> (p % 16)) & 1;
}

void set_area_position(DoorUserRecord& r, int p, bool on) {
  uint16_t& w = r.area_bits[static_cast<size_t>(p / 16)];
  uint16_t bit = static_cast<uint16_t>(1u << (p % 16));
  w = static_cast<uint16_t>(on ? (w | bit) : (w & ~bit));
}

bool has_saved_defaults(const DoorUserRecord& r) { return (r.area_bits[0] & 0x000F) != 0; }

void set_defaults_marker(DoorUserRecord& r) { r.area_bits[0] |= 0x000F; }

void clear_default_areas(DoorUserRecord& r) {
  std::fill(r.area_bits.begin(), r.area_bits.begin() + 12, uint16_t{0});
  // Word 12 holds positions 192..207; the mask clears the areas up to 203 and keeps the top four
  // bits.
  r.area_bits[12] &= 0xF000;
}

bool is_default_area(const DoorUserRecord& r, int area) {
  return area >= 1 && area <= kDoorUserLastArea && area_position(r, area + 4);
}

// Without the range check, area 200 would land on position 204, the packer's low bit.
void set_default_area(DoorUserRecord& r, int area, bool on) {
  if (area >= 1 && area <= kDoorUserLastArea) set_area_position(r, area + 4, on);
}

Packer packer(const DoorUserRecord& r) { return static_cast<Packer>((r.area_bits[12] >> 12) & 3); }

void set_packer(DoorUserRecord& r, Packer p) {
  // The old two bits are cleared first, or setting pkarc (1) over pkzip (2) would give 3, lharc.
  r.area_bits[12] =
      static_cast<uint16_t>((r.area_bits[12] & ~0x3000) | ((static_cast<unsigned>(p) & 3) << 12));
}

Protocol protocol(const DoorUserRecord& r) {
  return static_cast<Protocol>((r.area_bits[12] >> 14) & 3);
}

void set_protocol(DoorUserRecord& r, Protocol p) {
  r.area_bits[12] =
      static_cast<uint16_t>((r.area_bits[12] & ~0xC000) | ((static_cast<unsigned>(p) & 3) << 14));
}

}  // namespace formats
