/*
 * Reads posting rules and writer details out of BBS records of several layouts and decides whether
 * a writer may post. Each reader first copies its record into a zero-filled buffer of the full
 * size, so fixed offsets can be read from short input. The results meet in may_write, which no
 * longer depends on the layout.
 */
#include "formats/posting_rules.h"

#include <vector>

namespace formats {
namespace {

// The record padded with zeros to `size`, so that a short one reads as zeros beyond its end.
std::vector<std::byte> padded(Bytes record, size_t size) {
  // The vector starts out zeroed; input longer than size is cut.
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

namespace {

// Where a MESSAGES.RA layout keeps the posting fields; not_flags 0 where it has none.
struct RaAreaLayout {
  size_t size, type, kinds, attribute, write_level, write_flags, write_not_flags, origin, aka;
};

// Origin takes a length byte and 60 characters, so it ends right before aka: 66 + 61 = 127, and
// below 82 + 61 = 143.
constexpr RaAreaLayout kRaLayout{128, 41, 42, 43, 54, 56, 0, 66, 127};
constexpr RaAreaLayout kRa250Layout{224, 45, 46, 47, 62, 64, 68, 82, 143};

AreaPostingRules ra_layout_rules(Bytes record, const RaAreaLayout& l) {
  auto b = padded(record, l.size);
  AreaPostingRules r;
  r.type = get_u8(b, l.type);
  r.kinds = get_u8(b, l.kinds);
  const uint8_t attr = get_u8(b, l.attribute);
  r.aliases = (attr & kRaAttrAliases) != 0;
  r.force_handle = (attr & kRaAttrForceHandle) != 0;
  r.write_level = get_u16(b, l.write_level);
  r.write_flags = flags_at(b, l.write_flags);
  // Without the field the flags stay zero, which forbids nothing in may_write.
  if (l.write_not_flags != 0) r.write_not_flags = flags_at(b, l.write_not_flags);
  r.origin = get_pstring(b, l.origin, 60);
  r.aka = get_u8(b, l.aka);
  return r;
}

}  // namespace

AreaPostingRules ra_area_posting_rules(Bytes record) { return ra_layout_rules(record, kRaLayout); }

AreaPostingRules ra250_area_posting_rules(Bytes record) {
  return ra_layout_rules(record, kRa250Layout);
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

// A level equal to the area's is enough.
bool may_write(const AreaPostingRules& area, const WriterRecord& writer) {
  if (writer.security < area.write_level) return false;
  for (size_t g = 0; g < 4; ++g) {
    // Every demanded bit must be present: a demand of 0x05 against 0x04 leaves 0x04 and refuses,
    // while a demand of 0 passes.
    if ((writer.flags[g] & area.write_flags[g]) != area.write_flags[g]) return false;
    if ((writer.flags[g] & area.write_not_flags[g]) != 0) return false;
  }
  return true;
}

}  // namespace formats
