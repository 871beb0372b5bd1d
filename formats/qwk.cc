/*
 * Converts QWK header blocks, first blocks and index records between their bytes and C++ values.
 * One field list drives both directions of the header, so an offset is stated once for reading and
 * writing. Header numbers stay text until qwk_number parses them, while an index record's block
 * number passes through the msbin pair. Decoders check the size first, because the field reads
 * after it use fixed offsets.
 */
#include "formats/qwk.h"

#include <algorithm>
#include <bit>
#include <charconv>

#include "formats/record_fields.h"

namespace formats {
namespace {

struct Field {
  size_t at;
  size_t width;
};

// Offsets count from 0 and each text field starts where the one before ends: 1 + 7 = 8, 8 + 8 =
// 16, 16 + 5 = 21, and so on to 116 + 6 = 122, where kActiveAt follows.
constexpr Field kNumber{1, 7}, kDate{8, 8}, kTime{16, 5}, kTo{21, kQwkNameWidth},
    kFrom{46, kQwkNameWidth}, kSubject{71, kQwkNameWidth}, kPassword{96, 12}, kReference{108, 8},
    kBlocks{116, 6};
constexpr size_t kStatusAt = 0, kActiveAt = 122, kConferenceAt = 123, kLogicalAt = 125,
                 kNetTagAt = 127;

// The field's text without the blanks that pad it (a NUL ends it too: some readers pad with NULs).
std::string get_text(Bytes b, Field f) {
  std::string s = get_cstring(b, f.at, f.width);
  // For an all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // string is erased. Leading blanks stay.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Writes all `width` bytes of the field, so nothing of the block's earlier content remains in it;
// a longer text is cut without notice.
void put_text(MutableBytes b, Field f, std::string_view s) {
  for (size_t i = 0; i < f.width; ++i)
    put_u8(b, f.at + i, i < s.size() ? static_cast<uint8_t>(s[i]) : ' ');
}

// A text field of the header, blank-padded, held by `Member`.
template <Field F, auto Member>
struct padded {
  static void decode(Bytes b, QwkHeader& h) { h.*Member = get_text(b, F); }
  static void encode(MutableBytes b, const QwkHeader& h) { put_text(b, F, h.*Member); }
};

using H = QwkHeader;
using kHeaderFields =
    fields::list<fields::at<kStatusAt, &H::status>, padded<kNumber, &H::number>,
                 padded<kDate, &H::date>, padded<kTime, &H::time>, padded<kTo, &H::to>,
                 padded<kFrom, &H::from>, padded<kSubject, &H::subject>,
                 padded<kPassword, &H::password>, padded<kReference, &H::reference>,
                 padded<kBlocks, &H::blocks>, fields::at<kActiveAt, &H::active>,
                 fields::at<kConferenceAt, &H::conference>,
                 fields::at<kLogicalAt, &H::logical_number>, fields::at<kNetTagAt, &H::net_tag>>;

}  // namespace

std::expected<QwkHeader, DecodeError> decode_qwk_header(Bytes b) {
  if (auto ok = check_size(b, kQwkBlockSize); !ok) return std::unexpected(ok.error());
  QwkHeader h;
  kHeaderFields::decode(b, h);
  return h;
}

std::array<std::byte, kQwkBlockSize> encode(const QwkHeader& h) {
  // The listed fields cover all 128 bytes, so none of these zeros is left in the result.
  std::array<std::byte, kQwkBlockSize> out{};
  kHeaderFields::encode(out, h);
  return out;
}

std::optional<uint32_t> qwk_number(std::string_view field) {
  const size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  field.remove_prefix(first);
  field = field.substr(0, field.find_last_not_of(' ') + 1);
  // Eight digits at most, so the largest value, 99999999, always fits a uint32_t.
  if (field.size() > kReference.width) return std::nullopt;
  uint32_t n = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), n);
  // from_chars stops at the first byte that is no digit, so "4 2" parses as 4 with `end` short of
  // the field's end and is refused here.
  if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
  return n;
}

std::array<std::byte, kQwkBlockSize> qwk_first_block(std::string_view text) {
  std::array<std::byte, kQwkBlockSize> out{};
  put_text(out, Field{0, kQwkBlockSize}, text);
  return out;
}

std::string rep_bbsid(Bytes first_block) {
  std::string id;
  for (size_t i = 0; i < std::min(first_block.size(), kQwkBbsIdMax); ++i) {
    const uint8_t c = get_u8(first_block, i);
    if (c == ' ' || c == 0) break;
    id.push_back(static_cast<char>(c));
  }
  return id;
}

uint32_t qwk_message_blocks(size_t text_bytes) {
  // Rounds up to whole blocks: 129 bytes give (129 + 127) / 128 = 2 text blocks, 3 with the
  // header.
  const size_t text_blocks = std::max<size_t>(1, (text_bytes + kQwkBlockSize - 1) / kQwkBlockSize);
  return static_cast<uint32_t>(1 + text_blocks);
}

// A Microsoft binary single: byte 3 the exponent (value = 0.1mmm... binary times 2^(exponent -
// 128), 0 for zero), bit 7 of byte 2 the sign, the rest the mantissa below its leading 1.
std::array<std::byte, 4> msbin_from_u32(uint32_t n) {
  std::array<std::byte, 4> out{};
  // Zero has no leading 1 to normalise; without this return it would get exponent 128, which reads
  // back as 0.5.
  if (n == 0) return out;
  const int width = std::bit_width(n);
  // Shifts the highest set bit to bit 23. For 10 the width is 4 and the mantissa 10 << 20 =
  // 0xA00000, stored as 00 00 20 with exponent 132 (0x84). Above 24 bits the low bits are lost.
  const uint32_t mantissa = width <= 24 ? n << (24 - width) : n >> (width - 24);
  put_u8(out, 0, static_cast<uint8_t>(mantissa));
  put_u8(out, 1, static_cast<uint8_t>(mantissa >> 8));
  put_u8(out, 2, static_cast<uint8_t>((mantissa >> 16) & 0x7F));
  put_u8(out, 3, static_cast<uint8_t>(128 + width));
  return out;
}

std::optional<uint32_t> msbin_to_u32(Bytes four) {
  if (four.size() != 4) return std::nullopt;
  const int exponent = get_u8(four, 3);
  // Tested before the sign, so exponent 0 means zero whatever the other three bytes hold.
  if (exponent == 0) return 0;
  if (get_u8(four, 2) & 0x80) return std::nullopt;
  const uint32_t mantissa = (static_cast<uint32_t>(get_u8(four, 2) | 0x80) << 16) |
                            (static_cast<uint32_t>(get_u8(four, 1)) << 8) | get_u8(four, 0);
  const int width = exponent - 128;
  // A width of 0 or less is a value below 1, and one above 32 would not fit the result.
  if (width <= 0 || width > 32) return std::nullopt;
  if (width >= 24) return mantissa << (width - 24);
  // The bits below the binary point. For 1.5 the mantissa is 0xC00000 and the width 1, so 0x400000
  // remains and the value is refused.
  const uint32_t dropped = mantissa & ((1u << (24 - width)) - 1);
  if (dropped != 0) return std::nullopt;
  return mantissa >> (24 - width);
}

std::expected<QwkIndexEntry, DecodeError> decode_qwk_index(Bytes b) {
  if (auto ok = check_size(b, kQwkIndexSize); !ok) return std::unexpected(ok.error());
  // A damaged block number does not fail the record: the conference byte is still returned.
  return QwkIndexEntry{msbin_to_u32(b.first(4)).value_or(0), get_u8(b, 4)};
}

std::array<std::byte, kQwkIndexSize> encode(const QwkIndexEntry& e) {
  std::array<std::byte, kQwkIndexSize> out{};
  const auto block = msbin_from_u32(e.block);
  std::copy(block.begin(), block.end(), out.begin());
  put_u8(out, 4, e.conference);
  return out;
}

}  // namespace formats
