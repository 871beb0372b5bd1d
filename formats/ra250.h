// The RemoteAccess 2.50 layouts of the BBS files, written by RemoteAccess 2.x and by EleBBS: the
// newer generation of CONFIG.RA, MESSAGES.RA, USERS.BBS and EXITINFO.BBS, as far as the door and
// the user editor read and write them. Each record keeps all its bytes; encoding changes only the
// fields decoded. Strings are a length byte and that many characters; numbers little-endian.
//
// Ra250Config, CONFIG.RA (6331 bytes, one record):
//   off size field
//     0    2 version       u16, 0x0250 for this layout
//   995   61 msgbase_dir   Pascal string, capacity 60
//  1056   61 system_dir    Pascal string, capacity 60
//  1178   80 address k     10 x (zone, net, node, point as u16) at 1178 + 8 * k; entry 0 the main
//                          address, entry k > 0 the k-th AKA
//  1258   31 system_name   Pascal string, capacity 30: the board's name
//  1374   36 sysop_name    Pascal string, capacity 35
//  1410   61 log_path      Pascal string, capacity 60
//  1538    1 multi_line    non-zero: each node keeps its own EXITINFO.BBS
//  1547    1 log_style     0 long lines, other short
//  2503   41 location      Pascal string, capacity 40: where the board is
//
// Ra250MessageArea, one record of MESSAGES.RA (224 bytes, one per defined area, in any order):
//     0    2 area_number   u16, the Hudson board the record describes
//     4   41 name          Pascal string, capacity 40
//    45    1 kind          message-kind code
//    52    2 read_level    u16
//    54    4 read_flags    one byte per flag group
//   143    1 aka           index into the CONFIG.RA address table
//
// Ra250UserRecord, one record of USERS.BBS (1016 bytes; record n at 1016 * n):
//     0   36 name             Pascal string, capacity 35: the user's real name
//   425    9 last_call_date   length byte (never looked at), then "mm-dd-yy"
//   436    4 flags            four groups of eight access flags, 0x80 the first of a group
//   452    4 high_read        u32, high message read
//
// Ra250ExitInfo, EXITINFO.BBS (2363 bytes):
//   241 1016 user             copy of the caller's USERS.BBS record (record offset r at 241 + r:
//                             the last-call date at 666, the high message read at 693)
//  1299    2 user_record_number  i16, the caller's record in USERS.BBS
//  1301    2 read_thru        u16, the high message read once more
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "formats/bbs_config.h"
#include "formats/bytes.h"

namespace formats {

inline constexpr uint16_t kRa250Version = 0x0250;
inline constexpr size_t kRa250ConfigSize = 6331;
inline constexpr size_t kRa250MessageAreaSize = 224;
inline constexpr size_t kRa250UserSize = 1016;
inline constexpr size_t kRa250UserHighRead = 452;
inline constexpr size_t kRa250ExitInfoSize = 2363;
inline constexpr size_t kRa250ExitInfoUser = 241;
inline constexpr size_t kRa250ExitInfoHighRead = kRa250ExitInfoUser + kRa250UserHighRead;  // 693
inline constexpr size_t kRa250ExitInfoRecordNumber = 1299;
inline constexpr size_t kRa250ExitInfoReadThru = 1301;

struct Ra250Config {
  uint16_t version = 0;
  std::string msgbase_dir;
  std::string system_dir;
  std::string system_name;
  std::string sysop_name;
  std::string location;
  std::string log_path;
  uint8_t multi_line = 0;
  uint8_t log_style = 0;
  std::array<std::byte, kRa250ConfigSize> raw{};
};

struct Ra250MessageArea {
  uint16_t area_number = 0;
  std::string name;
  uint8_t kind = 0;
  uint16_t read_level = 0;
  std::array<uint8_t, 4> read_flags{};
  uint8_t aka = 0;
  std::array<std::byte, kRa250MessageAreaSize> raw{};
};

struct Ra250UserRecord {
  std::string name;
  std::string last_call_date;  // the eight characters after the length byte
  std::array<uint8_t, 4> flags{};
  uint32_t high_read = 0;
  std::array<std::byte, kRa250UserSize> raw{};
};

struct Ra250ExitInfo {
  Ra250UserRecord user;
  int16_t user_record_number = 0;
  uint16_t read_thru = 0;
  std::array<std::byte, kRa250ExitInfoSize> raw{};
};

// Whether the start of a CONFIG.RA says it is of this layout (its version word).
bool says_ra250(Bytes config_start);

// Decodes CONFIG.RA from exactly 6331 bytes.
std::expected<Ra250Config, DecodeError> decode_ra250_config(Bytes b);
std::array<std::byte, kRa250ConfigSize> encode(const Ra250Config& c);
// Entry k (0..9) of the address table; zero beyond it.
FidoAddress ra250_address(const Ra250Config& c, size_t k);

// Decodes one MESSAGES.RA record from exactly 224 bytes.
std::expected<Ra250MessageArea, DecodeError> decode_ra250_message_area(Bytes b);
std::array<std::byte, kRa250MessageAreaSize> encode(const Ra250MessageArea& a);

// Decodes one USERS.BBS record from exactly 1016 bytes.
std::expected<Ra250UserRecord, DecodeError> decode_ra250_user(Bytes b);
std::array<std::byte, kRa250UserSize> encode(const Ra250UserRecord& r);

// Decodes EXITINFO.BBS from exactly 2363 bytes.
std::expected<Ra250ExitInfo, DecodeError> decode_ra250_exit_info(Bytes b);
std::array<std::byte, kRa250ExitInfoSize> encode(const Ra250ExitInfo& e);

}  // namespace formats
