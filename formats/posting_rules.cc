#include "formats/posting_rules.h"

#include <vector>

namespace formats {
namespace {

// The record padded with zeros to `size`, so that a short one reads as zeros beyond its end.
std::vector<std::byte> padded(Bytes record, size_t size) {
  std::vector<std::byte> out(size);
  for (size_t i = 0; i < record.size() && i < size; ++i) out[i] = record[i];
  return out;
}

std::array<uint8_t, 4> flags_at(Bytes b, size_t off) {
  return {get_u8(b, off), get_u8(b, off + 1), get_u8(b, off + 2), get_u8(b, off + 3)};
}

}  // namespace

AreaPostingRules bbs_area_posting_rules(Bytes record) {
  auto b = padded(record, 39);
  AreaPostingRules r;
  r.type = get_u8(b, 17);
  r.kinds = get_u8(b, 18);
  r.aliases = get_u8(b, 20) != 0;
  r.write_level = get_u16(b, 27);
  r.write_flags = flags_at(b, 29);
  return r;
}

AreaPostingRules ra_area_posting_rules(Bytes record) {
  auto b = padded(record, 128);
  AreaPostingRules r;
  r.type = get_u8(b, 41);
  r.kinds = get_u8(b, 42);
  uint8_t attr = get_u8(b, 43);
  r.aliases = (attr & kRaAttrAliases) != 0;
  r.force_handle = (attr & kRaAttrForceHandle) != 0;
  r.write_level = get_u16(b, 54);
  r.write_flags = flags_at(b, 56);
  r.origin = get_pstring(b, 66, 60);
  r.aka = get_u8(b, 127);
  return r;
}

AreaPostingRules ra250_area_posting_rules(Bytes record) {
  auto b = padded(record, 224);
  AreaPostingRules r;
  r.type = get_u8(b, 45);
  r.kinds = get_u8(b, 46);
  uint8_t attr = get_u8(b, 47);
  r.aliases = (attr & kRaAttrAliases) != 0;
  r.force_handle = (attr & kRaAttrForceHandle) != 0;
  r.write_level = get_u16(b, 62);
  r.write_flags = flags_at(b, 64);
  r.write_not_flags = flags_at(b, 68);
  r.origin = get_pstring(b, 82, 60);
  r.aka = get_u8(b, 143);
  return r;
}

WriterRecord bbs_user_writer(Bytes record) {
  auto b = padded(record, 158);
  WriterRecord w;
  w.name = get_pstring(b, 0, 35);
  w.flags = flags_at(b, 120);
  w.security = get_u16(b, 132);
  return w;
}

WriterRecord ra250_user_writer(Bytes record) {
  auto b = padded(record, 1016);
  WriterRecord w;
  w.name = get_pstring(b, 0, 35);
  w.handle = get_pstring(b, 266, 35);
  w.flags = flags_at(b, 436);
  w.security = get_u16(b, 450);
  return w;
}

bool may_write(const AreaPostingRules& area, const WriterRecord& writer) {
  if (writer.security < area.write_level) return false;
  for (size_t g = 0; g < 4; ++g) {
    if ((writer.flags[g] & area.write_flags[g]) != area.write_flags[g]) return false;
    if ((writer.flags[g] & area.write_not_flags[g]) != 0) return false;
  }
  return true;
}

}  // namespace formats
