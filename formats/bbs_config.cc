/*
 * Converts configuration files and message area records between their bytes on disk and structs,
 * using fixed field offsets. Decoding keeps the whole record in `raw` beside the named fields;
 * encoding starts from that copy and writes the fields over it, so bytes that no field covers
 * survive a round trip. The area decoders return an error for a wrong size, while the BbsConfig
 * decoder accepts any length. Its areas go through the same area functions as single records.
 */
#include "formats/bbs_config.h"

#include <algorithm>

namespace formats {
namespace {

// A cap is the longest text, without the length byte that begins such a string. For the log path
// that is 1547 - 1410 - 1 = 136.
constexpr size_t kMsgbaseDir = 995, kMsgbaseDirCap = 60;
constexpr size_t kSystemDir = 1056, kSystemDirCap = kRaAddressTable - kSystemDir - 1;
constexpr size_t kLogPath = 1410, kLogStyle = 1547, kLogPathCap = kLogStyle - kLogPath - 1;

constexpr size_t kRaAreaName = 0, kRaAreaNameCap = 40, kRaAreaKind = 42, kRaAreaLevel = 48,
                 kRaAreaFlags = 50, kRaAreaAka = 127;

constexpr size_t kBbsZone = 598, kBbsNet = 600, kBbsNode = 602, kBbsNetmail = 624,
                 kBbsLastRead = 805;

constexpr size_t kBbsAreaName = 0, kBbsAreaNameCap = 17, kBbsAreaKind = 18, kBbsAreaLevel = 21,
                 kBbsAreaFlags = 23;

// Read as four single bytes, so no byte order is involved.
std::array<uint8_t, 4> get_flags(Bytes b, size_t off) {
  return {get_u8(b, off), get_u8(b, off + 1), get_u8(b, off + 2), get_u8(b, off + 3)};
}

void put_flags(MutableBytes b, size_t off, const std::array<uint8_t, 4>& f) {
  for (size_t i = 0; i < f.size(); ++i) put_u8(b, off + i, f[i]);
}

// True while the 6 bytes of entry k end inside the record. The bound is worked out by division, so
// a huge k cannot overflow a multiplication.
bool address_fits(size_t k) { return k <= (kRaConfigSize - kRaAddressTable - 6) / kRaAddressSize; }

}  // namespace

RaConfig decode_ra_config(Bytes file_start) {
  RaConfig c;
  c.raw = copy_prefix<kRaConfigSize>(file_start);
  Bytes b(c.raw);
  c.msgbase_dir = get_pstring(b, kMsgbaseDir, kMsgbaseDirCap);
  c.system_dir = get_pstring(b, kSystemDir, kSystemDirCap);
  c.log_path = get_pstring(b, kLogPath, kLogPathCap);
  c.log_style = get_u8(b, kLogStyle);
  return c;
}

std::array<std::byte, kRaConfigSize> encode(const RaConfig& c) {
  std::array<std::byte, kRaConfigSize> out = c.raw;
  update_pstring(out, kMsgbaseDir, kMsgbaseDirCap, c.msgbase_dir);
  update_pstring(out, kSystemDir, kSystemDirCap, c.system_dir);
  update_pstring(out, kLogPath, kLogPathCap, c.log_path);
  put_u8(out, kLogStyle, c.log_style);
  return out;
}

// An index outside the record gives a default address, not an error.
FidoAddress ra_address(const RaConfig& c, size_t k) {
  if (!address_fits(k)) return {};
  Bytes b(c.raw);
  size_t off = kRaAddressTable + kRaAddressSize * k;
  return {get_u16(b, off), get_u16(b, off + 2), get_u16(b, off + 4)};
}

// An index outside the record changes nothing, and the caller is not told.
void set_ra_address(RaConfig& c, size_t k, FidoAddress a) {
  if (!address_fits(k)) return;
  MutableBytes b(c.raw);
  size_t off = kRaAddressTable + kRaAddressSize * k;
  put_u16(b, off, a.zone);
  put_u16(b, off + 2, a.net);
  put_u16(b, off + 4, a.node);
}

// The size is checked first, because the copy into `raw` takes every byte of the input.
std::expected<RaMessageArea, DecodeError> decode_ra_message_area(Bytes b) {
  if (auto ok = check_size(b, kRaMessageAreaSize); !ok) return std::unexpected(ok.error());
  RaMessageArea a;
  std::copy(b.begin(), b.end(), a.raw.begin());
  a.name = get_pstring(b, kRaAreaName, kRaAreaNameCap);
  a.kind = get_u8(b, kRaAreaKind);
  a.read_level = get_u16(b, kRaAreaLevel);
  a.read_flags = get_flags(b, kRaAreaFlags);
  a.aka = get_u8(b, kRaAreaAka);
  return a;
}

std::array<std::byte, kRaMessageAreaSize> encode(const RaMessageArea& a) {
  std::array<std::byte, kRaMessageAreaSize> out = a.raw;
  update_pstring(out, kRaAreaName, kRaAreaNameCap, a.name);
  put_u8(out, kRaAreaKind, a.kind);
  put_u16(out, kRaAreaLevel, a.read_level);
  put_flags(out, kRaAreaFlags, a.read_flags);
  put_u8(out, kRaAreaAka, a.aka);
  return out;
}

std::expected<BbsArea, DecodeError> decode_bbs_area(Bytes b) {
  if (auto ok = check_size(b, kBbsAreaSize); !ok) return std::unexpected(ok.error());
  BbsArea a;
  std::copy(b.begin(), b.end(), a.raw.begin());
  a.name = get_pstring(b, kBbsAreaName, kBbsAreaNameCap);
  a.kind = get_u8(b, kBbsAreaKind);
  a.read_level = get_u16(b, kBbsAreaLevel);
  a.read_flags = get_flags(b, kBbsAreaFlags);
  return a;
}

std::array<std::byte, kBbsAreaSize> encode(const BbsArea& a) {
  std::array<std::byte, kBbsAreaSize> out = a.raw;
  update_pstring(out, kBbsAreaName, kBbsAreaNameCap, a.name);
  put_u8(out, kBbsAreaKind, a.kind);
  put_u16(out, kBbsAreaLevel, a.read_level);
  put_flags(out, kBbsAreaFlags, a.read_flags);
  return out;
}

BbsConfig decode_bbs_config(Bytes file_start) {
  BbsConfig c;
  decode_bbs_config(file_start, c);
  return c;
}

// Overwrites an existing struct, so a caller can reuse one. Every byte of `raw` is set, from the
// input or to zero, and nothing of the earlier contents shows through.
void decode_bbs_config(Bytes file_start, BbsConfig& c) {
  // Input beyond the record size is ignored; a shorter one leaves the fields past its end at zero.
  const size_t n = std::min(file_start.size(), kBbsConfigSize);
  std::copy_n(file_start.begin(), n, c.raw.begin());
  std::fill(c.raw.begin() + static_cast<std::ptrdiff_t>(n), c.raw.end(), std::byte{0});
  Bytes b(c.raw);
  c.zone = get_u16(b, kBbsZone);
  c.net = get_u16(b, kBbsNet);
  c.node = get_u16(b, kBbsNode);
  c.netmail_board = get_u16(b, kBbsNetmail);
  c.lastread_in_use = get_u8(b, kBbsLastRead);
  // Each slice has exactly the size the area decoder asks for, so its result is used without a
  // test.
  for (size_t a = 0; a < kConfigAreaCount; ++a)
    c.areas[a] = *decode_bbs_area(b.subspan(kBbsConfigAreas + kBbsAreaSize * a, kBbsAreaSize));
}

std::array<std::byte, kBbsConfigSize> encode(const BbsConfig& c) {
  std::array<std::byte, kBbsConfigSize> out = c.raw;
  MutableBytes b(out);
  put_u16(b, kBbsZone, c.zone);
  put_u16(b, kBbsNet, c.net);
  put_u16(b, kBbsNode, c.node);
  put_u16(b, kBbsNetmail, c.netmail_board);
  put_u8(b, kBbsLastRead, c.lastread_in_use);
  // Written last from `areas`, each with its own `raw`. Changes made directly to the area part of
  // c.raw are therefore lost.
  for (size_t n = 0; n < kConfigAreaCount; ++n) {
    auto area = encode(c.areas[n]);
    std::copy(area.begin(), area.end(), out.begin() + kBbsConfigAreas + kBbsAreaSize * n);
  }
  return out;
}

}  // namespace formats
