/*
 * Turns the bytes of RemoteAccess 2.50 records into structs and back: the configuration, a message
 * area, a user and the exit information. A decoder first refuses a wrong size, then copies the
 * input into raw and fills the members from the same bytes. The matching encode starts from raw
 * and lays the members over it, so a struct that was never decoded gives zeros wherever no member
 * reaches. Configuration and area go both ways through one field list; the user record is done
 * step by step, and the exit information nests a whole user record.
 */
#include "formats/ra250.h"

#include <algorithm>

#include "formats/record_fields.h"

namespace formats {
namespace {

constexpr size_t kVersion = 0, kMsgbaseDir = 995, kSystemDir = 1056, kPathCap = 60;
constexpr size_t kAddressTable = 1178, kAddressSize = 8, kAddressCount = 10;
constexpr size_t kSystemName = 1258, kSystemNameCap = 30, kLocation = 2503, kLocationCap = 40;
constexpr size_t kSysop = 1374, kSysopCap = 35, kLogPath = 1410, kMultiLine = 1538,
                 kLogStyle = 1547;

// A string's offset is that of its length byte, so the area name at 4 with capacity 40 has its
// characters at 5 to 44, and the kind follows at 45.
constexpr size_t kAreaNumber = 0, kAreaName = 4, kAreaNameCap = 40, kAreaKind = 45, kAreaLevel = 52,
                 kAreaFlags = 54, kAreaAka = 143;

constexpr size_t kUserName = 0, kUserNameCap = 35;
constexpr size_t kUserLastCallDate = 425, kUserFlags = 436, kDateChars = 8;

using C = Ra250Config;
using kConfigFields =
    fields::list<fields::at<kVersion, &C::version>,
                 fields::pstring<kMsgbaseDir, kPathCap, &C::msgbase_dir>,
                 fields::pstring<kSystemDir, kPathCap, &C::system_dir>,
                 fields::pstring<kSysop, kSysopCap, &C::sysop_name>,
                 fields::pstring<kSystemName, kSystemNameCap, &C::system_name>,
                 fields::pstring<kLocation, kLocationCap, &C::location>,
                 fields::pstring<kLogPath, kPathCap, &C::log_path>,
                 fields::at<kMultiLine, &C::multi_line>, fields::at<kLogStyle, &C::log_style>>;

using A = Ra250MessageArea;
using kAreaFields =
    fields::list<fields::at<kAreaNumber, &A::area_number>,
                 fields::pstring<kAreaName, kAreaNameCap, &A::name>,
                 fields::at<kAreaKind, &A::kind>, fields::at<kAreaLevel, &A::read_level>,
                 fields::at<kAreaFlags, &A::read_flags>, fields::at<kAreaAka, &A::aka>>;

// Gives eight characters whatever the bytes hold, zeros included. Encoding calls it too, to
// compare the date in raw with the member.
std::string date_chars(Bytes b) {
  std::string s(kDateChars, '\0');
  for (size_t i = 0; i < kDateChars; ++i)
    s[i] = static_cast<char>(get_u8(b, kUserLastCallDate + 1 + i));
  return s;
}

}  // namespace

// The size test must come first, since the version word needs two bytes. The decoder checks only
// the size, so callers pick the layout with this.
bool says_ra250(Bytes config_start) {
  return config_start.size() >= 2 && get_u16(config_start, kVersion) == kRa250Version;
}

std::expected<Ra250Config, DecodeError> decode_ra250_config(Bytes b) {
  if (auto ok = check_size(b, kRa250ConfigSize); !ok) return std::unexpected(ok.error());
  Ra250Config c;
  std::copy(b.begin(), b.end(), c.raw.begin());
  kConfigFields::decode(b, c);
  return c;
}

std::array<std::byte, kRa250ConfigSize> encode(const Ra250Config& c) {
  std::array<std::byte, kRa250ConfigSize> out = c.raw;
  kConfigFields::encode(out, c);
  return out;
}

// Reads the table from raw, as no member holds it; an address is changed only by changing raw.
// Entry 9 starts at 1178 + 72 = 1250 and ends where the system name begins. The entry's fourth
// word is not returned.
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
  kAreaFields::decode(b, a);
  return a;
}

std::array<std::byte, kRa250MessageAreaSize> encode(const Ra250MessageArea& a) {
  std::array<std::byte, kRa250MessageAreaSize> out = a.raw;
  kAreaFields::encode(out, a);
  return out;
}

std::expected<Ra250UserRecord, DecodeError> decode_ra250_user(Bytes b) {
  if (auto ok = check_size(b, kRa250UserSize); !ok) return std::unexpected(ok.error());
  Ra250UserRecord r;
  std::copy(b.begin(), b.end(), r.raw.begin());
  r.name = get_pstring(b, kUserName, kUserNameCap);
  r.last_call_date = date_chars(b);
  fields::at<kUserFlags, &Ra250UserRecord::flags>::decode(b, r);
  r.high_read = get_u32(b, kRa250UserHighRead);
  return r;
}

std::array<std::byte, kRa250UserSize> encode(const Ra250UserRecord& r) {
  std::array<std::byte, kRa250UserSize> out = r.raw;
  MutableBytes b(out);
  update_pstring(b, kUserName, kUserNameCap, r.name);
  // An unchanged date leaves its length byte as it was found. A changed one is cut or zero-padded
  // to eight characters and gets length 8; a member of any other length always counts as changed.
  if (date_chars(b) != r.last_call_date) {
    std::string date = r.last_call_date.substr(0, kDateChars);
    date.resize(kDateChars, '\0');
    put_u8(b, kUserLastCallDate, kDateChars);
    put_cstring(b, kUserLastCallDate + 1, kDateChars, date);
  }
  fields::at<kUserFlags, &Ra250UserRecord::flags>::encode(b, r);
  put_u32(b, kRa250UserHighRead, r.high_read);
  return out;
}

std::expected<Ra250ExitInfo, DecodeError> decode_ra250_exit_info(Bytes b) {
  if (auto ok = check_size(b, kRa250ExitInfoSize); !ok) return std::unexpected(ok.error());
  Ra250ExitInfo e;
  std::copy(b.begin(), b.end(), e.raw.begin());
  // The result can be used unchecked: the size test above has passed, and the slice is exactly one
  // user record long.
  e.user = *decode_ra250_user(b.subspan(kRa250ExitInfoUser, kRa250UserSize));
  e.user_record_number = get_i16(b, kRa250ExitInfoRecordNumber);
  e.read_thru = get_u16(b, kRa250ExitInfoReadThru);
  return e;
}

std::array<std::byte, kRa250ExitInfoSize> encode(const Ra250ExitInfo& e) {
  std::array<std::byte, kRa250ExitInfoSize> out = e.raw;
  // The nested record brings its own raw, which replaces all 1016 bytes from 241 on; edits made to
  // that range of e.raw are lost.
  auto user = encode(e.user);
  std::copy(user.begin(), user.end(), out.begin() + kRa250ExitInfoUser);
  put_u16(out, kRa250ExitInfoRecordNumber, static_cast<uint16_t>(e.user_record_number));
  // Written independently of user.high_read: a caller who moves the high message read must set
  // both.
  put_u16(out, kRa250ExitInfoReadThru, e.read_thru);
  return out;
}

}  // namespace formats
