#include "formats/hudson.h"

#include <algorithm>

namespace formats {
namespace {

constexpr size_t kPostTime = 27, kPostDate = 33, kToName = kHudsonToNameAt,
                 kFromName = kHudsonFromNameAt, kSubject = kHudsonSubjectAt;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr std::string_view kReceivedPrefix = "* Re";

}  // namespace

std::expected<HudsonHeader, DecodeError> decode_hudson_header(Bytes b) {
  HudsonHeader h;
  if (auto ok = decode_hudson_header_into(b, h); !ok) return std::unexpected(ok.error());
  return h;
}

std::expected<void, DecodeError> decode_hudson_header_into(Bytes b, HudsonHeader& h) {
  if (auto ok = check_size(b, kHudsonHeaderSize); !ok) return std::unexpected(ok.error());
  std::copy(b.begin(), b.end(), h.raw.begin());
  h.number = get_u16(b, kHudsonNumberAt);
  h.reply_to = get_u16(b, 2);
  h.next_reply = get_u16(b, 4);
  h.times_read = get_u16(b, kHudsonTimesReadAt);
  h.start_block = get_u16(b, kHudsonStartBlockAt);
  h.block_count = get_u16(b, kHudsonBlockCountAt);
  h.dest_net = get_i16(b, 12);
  h.dest_node = get_i16(b, 14);
  h.orig_net = get_i16(b, 16);
  h.orig_node = get_i16(b, 18);
  h.dest_zone = get_u8(b, 20);
  h.orig_zone = get_u8(b, 21);
  h.cost = get_i16(b, 22);
  h.attributes = get_u8(b, kHudsonAttributesAt);
  h.net_attributes = get_u8(b, 25);
  h.board = get_u8(b, kHudsonBoardAt);
  get_pstring_into(b, kPostTime, 5, h.post_time);
  get_pstring_into(b, kPostDate, 8, h.post_date);
  get_pstring_into(b, kToName, 35, h.to_name);
  get_pstring_into(b, kFromName, 35, h.from_name);
  get_pstring_into(b, kSubject, 72, h.subject);
  return {};
}

std::array<std::byte, kHudsonHeaderSize> encode(const HudsonHeader& h) {
  std::array<std::byte, kHudsonHeaderSize> out = h.raw;
  MutableBytes b(out);
  put_u16(b, kHudsonNumberAt, h.number);
  put_u16(b, 2, h.reply_to);
  put_u16(b, 4, h.next_reply);
  put_u16(b, kHudsonTimesReadAt, h.times_read);
  put_u16(b, kHudsonStartBlockAt, h.start_block);
  put_u16(b, kHudsonBlockCountAt, h.block_count);
  put_u16(b, 12, static_cast<uint16_t>(h.dest_net));
  put_u16(b, 14, static_cast<uint16_t>(h.dest_node));
  put_u16(b, 16, static_cast<uint16_t>(h.orig_net));
  put_u16(b, 18, static_cast<uint16_t>(h.orig_node));
  put_u8(b, 20, h.dest_zone);
  put_u8(b, 21, h.orig_zone);
  put_u16(b, 22, static_cast<uint16_t>(h.cost));
  put_u8(b, kHudsonAttributesAt, h.attributes);
  put_u8(b, 25, h.net_attributes);
  put_u8(b, kHudsonBoardAt, h.board);
  update_pstring(b, kPostTime, 5, h.post_time);
  update_pstring(b, kPostDate, 8, h.post_date);
  update_pstring(b, kToName, 35, h.to_name);
  update_pstring(b, kFromName, 35, h.from_name);
  update_pstring(b, kSubject, 72, h.subject);
  return out;
}

std::expected<HudsonTextBlock, DecodeError> decode_hudson_text_block(Bytes b) {
  if (auto ok = check_size(b, kHudsonTextBlockSize); !ok) return std::unexpected(ok.error());
  HudsonTextBlock t;
  t.length = get_u8(b, 0);
  std::copy(b.begin() + 1, b.end(), t.text.begin());
  return t;
}

std::array<std::byte, kHudsonTextBlockSize> encode(const HudsonTextBlock& t) {
  std::array<std::byte, kHudsonTextBlockSize> out{};
  out[0] = std::byte{t.length};
  std::copy(t.text.begin(), t.text.end(), out.begin() + 1);
  return out;
}

std::expected<HudsonToIndexEntry, DecodeError> decode_hudson_to_index(Bytes b) {
  if (auto ok = check_size(b, kHudsonToIndexSize); !ok) return std::unexpected(ok.error());
  HudsonToIndexEntry e;
  std::copy(b.begin(), b.end(), e.raw.begin());
  e.name = get_pstring(b, 0, 35);
  return e;
}

std::array<std::byte, kHudsonToIndexSize> encode(const HudsonToIndexEntry& e) {
  std::array<std::byte, kHudsonToIndexSize> out = e.raw;
  update_pstring(out, 0, 35, e.name);
  return out;
}

bool names_match(Bytes stored, std::string_view caller) {
  if (stored.size() != caller.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    const char a = static_cast<char>(stored[i]);
    // Most bytes agree as they are; only the others are compared as letters.
    if (a != caller[i] && ascii_lower(a) != ascii_lower(caller[i])) return false;
  }
  return true;
}

bool is_marked_received(Bytes name) {
  return name.size() >= 4 && names_match(name.first(4), kReceivedPrefix);
}

void count_header_read(MutableBytes b, bool received) {
  put_u16(b, kHudsonTimesReadAt, static_cast<uint16_t>(get_u16(b, kHudsonTimesReadAt) + 1));
  if (received)
    put_u8(b, kHudsonAttributesAt,
           static_cast<uint8_t>(get_u8(b, kHudsonAttributesAt) | kHudsonReceived));
}

void mark_read_by_door(HudsonToIndexEntry& e) {
  mark_read_by_door(MutableBytes(e.raw));
  e.name = kDoorReadMark;
}

void mark_read_by_door(MutableBytes b) {
  overlay_pstring(b, 0, kHudsonNameCapacity, kDoorReadMark);
  put_u8(b, 1 + kDoorReadMark.size(), 0);
}

}  // namespace formats
