#include "formats/ra250.h"

#include <algorithm>

namespace formats {
namespace {

constexpr size_t kVersion = 0, kMsgbaseDir = 995, kSystemDir = 1056, kPathCap = 60;
constexpr size_t kAddressTable = 1178, kAddressSize = 8, kAddressCount = 10;
constexpr size_t kSystemName = 1258, kSystemNameCap = 30, kLocation = 2503, kLocationCap = 40;
constexpr size_t kSysop = 1374, kSysopCap = 35, kLogPath = 1410, kMultiLine = 1538,
                 kLogStyle = 1547;

constexpr size_t kAreaNumber = 0, kAreaName = 4, kAreaNameCap = 40, kAreaKind = 45, kAreaLevel = 52,
                 kAreaFlags = 54, kAreaAka = 143;

constexpr size_t kUserName = 0, kUserNameCap = 35;
constexpr size_t kUserLastCallDate = 425, kUserFlags = 436, kDateChars = 8;

std::array<uint8_t, 4> get_flags(Bytes b, size_t off) {
  return {get_u8(b, off), get_u8(b, off + 1), get_u8(b, off + 2), get_u8(b, off + 3)};
}

void put_flags(MutableBytes b, size_t off, const std::array<uint8_t, 4>& f) {
  for (size_t i = 0; i < f.size(); ++i) put_u8(b, off + i, f[i]);
}

std::string date_chars(Bytes b) {
  std::string s(kDateChars, '\0');
  for (size_t i = 0; i < kDateChars; ++i)
    s[i] = static_cast<char>(get_u8(b, kUserLastCallDate + 1 + i));
  return s;
}

}  // namespace

bool says_ra250(Bytes config_start) {
  return config_start.size() >= 2 && get_u16(config_start, kVersion) == kRa250Version;
}

std::expected<Ra250Config, DecodeError> decode_ra250_config(Bytes b) {
  if (auto ok = check_size(b, kRa250ConfigSize); !ok) return std::unexpected(ok.error());
  Ra250Config c;
  std::copy(b.begin(), b.end(), c.raw.begin());
  c.version = get_u16(b, kVersion);
  c.msgbase_dir = get_pstring(b, kMsgbaseDir, kPathCap);
  c.system_dir = get_pstring(b, kSystemDir, kPathCap);
  c.sysop_name = get_pstring(b, kSysop, kSysopCap);
  c.system_name = get_pstring(b, kSystemName, kSystemNameCap);
  c.location = get_pstring(b, kLocation, kLocationCap);
  c.log_path = get_pstring(b, kLogPath, kPathCap);
  c.multi_line = get_u8(b, kMultiLine);
  c.log_style = get_u8(b, kLogStyle);
  return c;
}

std::array<std::byte, kRa250ConfigSize> encode(const Ra250Config& c) {
  std::array<std::byte, kRa250ConfigSize> out = c.raw;
  put_u16(out, kVersion, c.version);
  update_pstring(out, kMsgbaseDir, kPathCap, c.msgbase_dir);
  update_pstring(out, kSystemDir, kPathCap, c.system_dir);
  update_pstring(out, kSysop, kSysopCap, c.sysop_name);
  update_pstring(out, kSystemName, kSystemNameCap, c.system_name);
  update_pstring(out, kLocation, kLocationCap, c.location);
  update_pstring(out, kLogPath, kPathCap, c.log_path);
  put_u8(out, kMultiLine, c.multi_line);
  put_u8(out, kLogStyle, c.log_style);
  return out;
}

FidoAddress ra250_address(const Ra250Config& c, size_t k) {
  if (k >= kAddressCount) return {};
  Bytes b(c.raw);
  size_t off = kAddressTable + kAddressSize * k;
  return {get_u16(b, off), get_u16(b, off + 2), get_u16(b, off + 4)};
}

std::expected<Ra250MessageArea, DecodeError> decode_ra250_message_area(Bytes b) {
  if (auto ok = check_size(b, kRa250MessageAreaSize); !ok) return std::unexpected(ok.error());
  Ra250MessageArea a;
  std::copy(b.begin(), b.end(), a.raw.begin());
  a.area_number = get_u16(b, kAreaNumber);
  a.name = get_pstring(b, kAreaName, kAreaNameCap);
  a.kind = get_u8(b, kAreaKind);
  a.read_level = get_u16(b, kAreaLevel);
  a.read_flags = get_flags(b, kAreaFlags);
  a.aka = get_u8(b, kAreaAka);
  return a;
}

std::array<std::byte, kRa250MessageAreaSize> encode(const Ra250MessageArea& a) {
  std::array<std::byte, kRa250MessageAreaSize> out = a.raw;
  put_u16(out, kAreaNumber, a.area_number);
  update_pstring(out, kAreaName, kAreaNameCap, a.name);
  put_u8(out, kAreaKind, a.kind);
  put_u16(out, kAreaLevel, a.read_level);
  put_flags(out, kAreaFlags, a.read_flags);
  put_u8(out, kAreaAka, a.aka);
  return out;
}

std::expected<Ra250UserRecord, DecodeError> decode_ra250_user(Bytes b) {
  if (auto ok = check_size(b, kRa250UserSize); !ok) return std::unexpected(ok.error());
  Ra250UserRecord r;
  std::copy(b.begin(), b.end(), r.raw.begin());
  r.name = get_pstring(b, kUserName, kUserNameCap);
  r.last_call_date = date_chars(b);
  r.flags = get_flags(b, kUserFlags);
  r.high_read = get_u32(b, kRa250UserHighRead);
  return r;
}

std::array<std::byte, kRa250UserSize> encode(const Ra250UserRecord& r) {
  std::array<std::byte, kRa250UserSize> out = r.raw;
  MutableBytes b(out);
  update_pstring(b, kUserName, kUserNameCap, r.name);
  if (date_chars(b) != r.last_call_date) {
    std::string date = r.last_call_date.substr(0, kDateChars);
    date.resize(kDateChars, '\0');
    put_u8(b, kUserLastCallDate, kDateChars);
    put_cstring(b, kUserLastCallDate + 1, kDateChars, date);
  }
  put_flags(b, kUserFlags, r.flags);
  put_u32(b, kRa250UserHighRead, r.high_read);
  return out;
}

std::expected<Ra250ExitInfo, DecodeError> decode_ra250_exit_info(Bytes b) {
  if (auto ok = check_size(b, kRa250ExitInfoSize); !ok) return std::unexpected(ok.error());
  Ra250ExitInfo e;
  std::copy(b.begin(), b.end(), e.raw.begin());
  e.user = *decode_ra250_user(b.subspan(kRa250ExitInfoUser, kRa250UserSize));
  e.user_record_number = get_i16(b, kRa250ExitInfoRecordNumber);
  e.read_thru = get_u16(b, kRa250ExitInfoReadThru);
  return e;
}

std::array<std::byte, kRa250ExitInfoSize> encode(const Ra250ExitInfo& e) {
  std::array<std::byte, kRa250ExitInfoSize> out = e.raw;
  auto user = encode(e.user);
  std::copy(user.begin(), user.end(), out.begin() + kRa250ExitInfoUser);
  put_u16(out, kRa250ExitInfoRecordNumber, static_cast<uint16_t>(e.user_record_number));
  put_u16(out, kRa250ExitInfoReadThru, e.read_thru);
  return out;
}

}  // namespace formats
