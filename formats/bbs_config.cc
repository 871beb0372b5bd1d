/*
 * Translates the BBS configuration between file bytes and structs, with one field list per record
 * serving both directions so that reading and writing agree on every offset. Decoding keeps the
 * bytes in raw, and encoding lays the fields over a copy of raw, so bytes outside the lists
 * survive a round trip. The two configuration decoders take input of any length, while the area
 * decoders insist on an exact record. The RemoteAccess address table is in no field list: its
 * accessors work on raw directly.
 */
#include "formats/bbs_config.h"

#include <algorithm>

#include "formats/record_fields.h"

namespace formats {
namespace {

constexpr size_t kMsgbaseDir = 995, kMsgbaseDirCap = 60;
// The capacity is the room up to the next field less the length byte: 1178 - 1056 - 1 = 121 here,
// and 1547 - 1410 - 1 = 136 for the log path.
constexpr size_t kSystemDir = 1056, kSystemDirCap = kRaAddressTable - kSystemDir - 1;
constexpr size_t kLogPath = 1410, kLogStyle = 1547, kLogPathCap = kLogStyle - kLogPath - 1;

constexpr size_t kRaAreaName = 0, kRaAreaNameCap = 40, kRaAreaKind = 42, kRaAreaLevel = 48,
                 kRaAreaFlags = 50, kRaAreaAka = 127;

constexpr size_t kBbsZone = 598, kBbsNet = 600, kBbsNode = 602, kBbsNetmail = 624,
                 kBbsLastRead = 805;

// Offsets count from the start of the area record, not of the file. The name's length byte and 17
// characters fill bytes 0 to 17, so the kind follows at 18.
constexpr size_t kBbsAreaName = 0, kBbsAreaNameCap = 17, kBbsAreaKind = 18, kBbsAreaLevel = 21,
                 kBbsAreaFlags = 23;

using kRaConfigFields =
    fields::list<fields::pstring<kMsgbaseDir, kMsgbaseDirCap, &RaConfig::msgbase_dir>,
                 fields::pstring<kSystemDir, kSystemDirCap, &RaConfig::system_dir>,
                 fields::pstring<kLogPath, kLogPathCap, &RaConfig::log_path>,
                 fields::at<kLogStyle, &RaConfig::log_style>>;

using kRaAreaFields =
    fields::list<fields::pstring<kRaAreaName, kRaAreaNameCap, &RaMessageArea::name>,
                 fields::at<kRaAreaKind, &RaMessageArea::kind>,
                 fields::at<kRaAreaLevel, &RaMessageArea::read_level>,
                 fields::at<kRaAreaFlags, &RaMessageArea::read_flags>,
                 fields::at<kRaAreaAka, &RaMessageArea::aka>>;

using kBbsAreaFields = fields::list<fields::pstring<kBbsAreaName, kBbsAreaNameCap, &BbsArea::name>,
                                    fields::at<kBbsAreaKind, &BbsArea::kind>,
                                    fields::at<kBbsAreaLevel, &BbsArea::read_level>,
                                    fields::at<kBbsAreaFlags, &BbsArea::read_flags>>;

using kBbsConfigFields =
    fields::list<fields::at<kBbsZone, &BbsConfig::zone>, fields::at<kBbsNet, &BbsConfig::net>,
                 fields::at<kBbsNode, &BbsConfig::node>,
                 fields::at<kBbsNetmail, &BbsConfig::netmail_board>,
                 fields::at<kBbsLastRead, &BbsConfig::lastread_in_use>>;

// An entry needs six bytes, so the last index is (3186 - 1178 - 6) / 8 = 250, whose node ends at
// byte 3183. Dividing the room instead of multiplying k keeps a huge k from overflowing.
bool address_fits(size_t k) { return k <= (kRaConfigSize - kRaAddressTable - 6) / kRaAddressSize; }

}  // namespace

RaConfig decode_ra_config(Bytes file_start) {
  RaConfig c;
  c.raw = copy_prefix<kRaConfigSize>(file_start);
  // Decoding reads the padded copy, not the input, so every offset exists even when the file is
  // empty.
  kRaConfigFields::decode(c.raw, c);
  return c;
}

std::array<std::byte, kRaConfigSize> encode(const RaConfig& c) {
  std::array<std::byte, kRaConfigSize> out = c.raw;
  kRaConfigFields::encode(out, c);
  return out;
}

FidoAddress ra_address(const RaConfig& c, size_t k) {
  if (!address_fits(k)) return {};
  Bytes b(c.raw);
  // Entry 2 starts at 1178 + 8 * 2 = 1194, with its net at 1196 and its node at 1198.
  size_t off = kRaAddressTable + kRaAddressSize * k;
  return {get_u16(b, off), get_u16(b, off + 2), get_u16(b, off + 4)};
}

void set_ra_address(RaConfig& c, size_t k, FidoAddress a) {
  if (!address_fits(k)) return;
  // The address goes straight into raw, from which encode starts; the last two bytes of the entry
  // stay as they were.
  MutableBytes b(c.raw);
  size_t off = kRaAddressTable + kRaAddressSize * k;
  put_u16(b, off, a.zone);
  put_u16(b, off + 2, a.net);
  put_u16(b, off + 4, a.node);
}

std::expected<RaMessageArea, DecodeError> decode_ra_message_area(Bytes b) {
  // The size must be checked before the copy, which runs for the length of the input and would
  // overrun raw on a longer one.
  if (auto ok = check_size(b, kRaMessageAreaSize); !ok) return std::unexpected(ok.error());
  RaMessageArea a;
  std::copy(b.begin(), b.end(), a.raw.begin());
  kRaAreaFields::decode(b, a);
  return a;
}

std::array<std::byte, kRaMessageAreaSize> encode(const RaMessageArea& a) {
  std::array<std::byte, kRaMessageAreaSize> out = a.raw;
  kRaAreaFields::encode(out, a);
  return out;
}

std::expected<BbsArea, DecodeError> decode_bbs_area(Bytes b) {
  if (auto ok = check_size(b, kBbsAreaSize); !ok) return std::unexpected(ok.error());
  BbsArea a;
  std::copy(b.begin(), b.end(), a.raw.begin());
  kBbsAreaFields::decode(b, a);
  return a;
}

std::array<std::byte, kBbsAreaSize> encode(const BbsArea& a) {
  std::array<std::byte, kBbsAreaSize> out = a.raw;
  kBbsAreaFields::encode(out, a);
  return out;
}

BbsConfig decode_bbs_config(Bytes file_start) {
  BbsConfig c;
  decode_bbs_config(file_start, c);
  return c;
}

void decode_bbs_config(Bytes file_start, BbsConfig& c) {
  const size_t n = std::min(file_start.size(), kBbsConfigSize);
  std::copy_n(file_start.begin(), n, c.raw.begin());
  // The caller's struct may still hold an earlier configuration, so the tail that a short file
  // does not reach is cleared explicitly.
  std::fill(c.raw.begin() + static_cast<std::ptrdiff_t>(n), c.raw.end(), std::byte{0});
  Bytes b(c.raw);
  kBbsConfigFields::decode(b, c);
  // The slice is exactly one record, so the size check cannot fail and the result can be
  // dereferenced. The last area starts at 1911 + 39 * 199 = 9672 and ends with the buffer at 9711.
  for (size_t a = 0; a < kConfigAreaCount; ++a)
    c.areas[a] = *decode_bbs_area(b.subspan(kBbsConfigAreas + kBbsAreaSize * a, kBbsAreaSize));
}

std::array<std::byte, kBbsConfigSize> encode(const BbsConfig& c) {
  std::array<std::byte, kBbsConfigSize> out = c.raw;
  MutableBytes b(out);
  kBbsConfigFields::encode(b, c);
  // Each area is encoded over its own raw bytes and replaces its whole slot, so a change made to
  // the area part of c.raw alone is lost here.
  for (size_t n = 0; n < kConfigAreaCount; ++n) {
    auto area = encode(c.areas[n]);
    std::copy(area.begin(), area.end(), out.begin() + kBbsConfigAreas + kBbsAreaSize * n);
  }
  return out;
}

}  // namespace formats
