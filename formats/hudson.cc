/*
 * Converts the headers, text blocks and to-name index entries of a Hudson message base between
 * bytes and structs, and makes the small edits that follow the reading of a message. Headers and
 * index entries keep their raw bytes as the base for encoding; a text block is rebuilt from its
 * length and text. The edits on MutableBytes change a record where it lies, without decoding it,
 * and the one on an index entry keeps raw and name in step.
 */
#include "formats/hudson.h"

#include <algorithm>

#include "formats/record_fields.h"

namespace formats {
namespace {

// The time's length byte and five characters fill bytes 27 to 32, so the date begins at 33.
constexpr size_t kPostTime = 27, kPostDate = 33, kToName = kHudsonToNameAt,
                 kFromName = kHudsonFromNameAt, kSubject = kHudsonSubjectAt;

// Only A to Z change, whatever the locale; bytes of 0x80 and above must match exactly.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Has to stay four characters long: is_marked_received compares exactly four bytes, and
// names_match refuses unequal lengths.
constexpr std::string_view kReceivedPrefix = "* Re";

using H = HudsonHeader;
using kHeaderFields = fields::list<
    fields::at<kHudsonNumberAt, &H::number>, fields::at<2, &H::reply_to>,
    fields::at<4, &H::next_reply>, fields::at<kHudsonTimesReadAt, &H::times_read>,
    fields::at<kHudsonStartBlockAt, &H::start_block>,
    fields::at<kHudsonBlockCountAt, &H::block_count>, fields::at<12, &H::dest_net>,
    fields::at<14, &H::dest_node>, fields::at<16, &H::orig_net>, fields::at<18, &H::orig_node>,
    fields::at<20, &H::dest_zone>, fields::at<21, &H::orig_zone>, fields::at<22, &H::cost>,
    fields::at<kHudsonAttributesAt, &H::attributes>, fields::at<25, &H::net_attributes>,
    fields::at<kHudsonBoardAt, &H::board>, fields::pstring<kPostTime, 5, &H::post_time>,
    fields::pstring<kPostDate, 8, &H::post_date>, fields::pstring<kToName, 35, &H::to_name>,
    fields::pstring<kFromName, 35, &H::from_name>, fields::pstring<kSubject, 72, &H::subject>>;

}  // namespace

std::expected<HudsonHeader, DecodeError> decode_hudson_header(Bytes b) {
  HudsonHeader h;
  if (auto ok = decode_hudson_header_into(b, h); !ok) return std::unexpected(ok.error());
  return h;
}

std::expected<void, DecodeError> decode_hudson_header_into(Bytes b, HudsonHeader& h) {
  // A wrong size is refused before anything is written, so the caller's header is then unchanged.
  if (auto ok = check_size(b, kHudsonHeaderSize); !ok) return std::unexpected(ok.error());
  std::copy(b.begin(), b.end(), h.raw.begin());
  kHeaderFields::decode(b, h);
  return {};
}

std::array<std::byte, kHudsonHeaderSize> encode(const HudsonHeader& h) {
  std::array<std::byte, kHudsonHeaderSize> out = h.raw;
  MutableBytes b(out);
  kHeaderFields::encode(b, h);
  return out;
}

std::expected<HudsonTextBlock, DecodeError> decode_hudson_text_block(Bytes b) {
  if (auto ok = check_size(b, kHudsonTextBlockSize); !ok) return std::unexpected(ok.error());
  HudsonTextBlock t;
  t.length = get_u8(b, 0);
  // The whole text area is copied, including what lies past the stored length, so encoding gives
  // back the same block.
  std::copy(b.begin() + 1, b.end(), t.text.begin());
  return t;
}

std::array<std::byte, kHudsonTextBlockSize> encode(const HudsonTextBlock& t) {
  std::array<std::byte, kHudsonTextBlockSize> out{};
  out[0] = std::byte{t.length};
  std::copy(t.text.begin(), t.text.end(), out.begin() + 1);
  return out;
}

std::vector<std::byte> encode_text_blocks(std::string_view text, std::byte slack) {
  std::vector<std::byte> out;
  // Empty text gives no block at all. With blocks of 256 bytes, 600 characters become three blocks
  // of 255, 255 and 90.
  for (size_t from = 0; from < text.size(); from += kHudsonTextBlockSize - 1) {
    HudsonTextBlock b;
    // Just the last block can be short; the slack byte fills what its text does not reach.
    b.text.fill(slack);
    const size_t len = std::min(text.size() - from, kHudsonTextBlockSize - 1);
    b.length = static_cast<uint8_t>(len);
    for (size_t k = 0; k < len; ++k) b.text[k] = static_cast<std::byte>(text[from + k]);
    const auto enc = encode(b);
    out.insert(out.end(), enc.begin(), enc.end());
  }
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
  // An unchanged name leaves the field alone, down to the bytes after its text.
  update_pstring(out, 0, 35, e.name);
  return out;
}

bool names_match(Bytes stored, std::string_view caller) {
  // The stored text comes without its length byte. Lengths must agree, so a name never matches a
  // longer one that begins with it.
  if (stored.size() != caller.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    const char a = static_cast<char>(stored[i]);
    // Most bytes agree as they are; only the others are compared as letters.
    if (a != caller[i] && ascii_lower(a) != ascii_lower(caller[i])) return false;
  }
  return true;
}

bool is_marked_received(Bytes name) {
  // The size test comes first because first(4) requires at least four bytes. Case is ignored, so
  // "* RECEIVED" counts as marked too.
  return name.size() >= 4 && names_match(name.first(4), kReceivedPrefix);
}

void count_header_read(MutableBytes b, bool received) {
  // The count is kept to 16 bits, so 65535 is followed by 0.
  put_u16(b, kHudsonTimesReadAt, static_cast<uint16_t>(get_u16(b, kHudsonTimesReadAt) + 1));
  if (received)
    put_u8(b, kHudsonAttributesAt,
           static_cast<uint8_t>(get_u8(b, kHudsonAttributesAt) | kHudsonReceived));
}

void mark_read_by_door(HudsonToIndexEntry& e) {
  mark_read_by_door(MutableBytes(e.raw));
  // Without this, encode would find the old name different from raw and write it back over the
  // mark.
  e.name = kDoorReadMark;
}

void mark_read_by_door(MutableBytes b) {
  overlay_pstring(b, 0, kHudsonNameCapacity, kDoorReadMark);
  // Index 0 is the length byte, so this is the byte just after the mark. It ends the text there
  // for a reader that looks for a zero, while the rest of the old name stays in the field.
  put_u8(b, 1 + kDoorReadMark.size(), 0);
}

}  // namespace formats
