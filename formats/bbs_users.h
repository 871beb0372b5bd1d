// The BBS's caller files: USERS.BBS records, EXITINFO.BBS and LASTREAD.BBS records, as far as the
// door reads and writes them.
//
// BbsUserRecord, one record of USERS.BBS (158 bytes; record n at byte 158 * n, 0 the SysOp):
//   off size field
//   110    9 last_call_date   length byte (never looked at), then "mm-dd-yy"
//   120    4 flags            four groups of eight access flags, 0x80 the first of a group
//   130    2 high_read        u16, high message read
//   (every other byte is kept as read)
//
// ExitInfo, the first 453 bytes of EXITINFO.BBS:
//   241  158 user               copy of the caller's USERS.BBS record (record offset r at 241 + r;
//                               so the last-call date at 351, the high message read at 371)
//   445    2 user_record_number u16, the caller's record in USERS.BBS
//   447    2 last_read          u16, written with the same value as the high message read
//
// LastReadRecord, one record of LASTREAD.BBS (400 bytes; record n belongs to USERS.BBS record n):
//     0  400 areas            200 x u16, last message read in areas 1..200
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "formats/bytes.h"

namespace formats {

inline constexpr size_t kBbsUserSize = 158;
inline constexpr size_t kBbsUserLastCallDate = 110;
inline constexpr size_t kBbsUserFlags = 120;
inline constexpr size_t kBbsUserHighRead = 130;  // the door's positioned write goes here

inline constexpr size_t kExitInfoSize = 453;
inline constexpr size_t kExitInfoUser = 241;
inline constexpr size_t kExitInfoHighRead = kExitInfoUser + kBbsUserHighRead;  // 371
inline constexpr size_t kExitInfoRecordNumber = 445;
inline constexpr size_t kExitInfoLastRead = 447;

inline constexpr size_t kLastReadSize = 400;
inline constexpr size_t kLastReadAreas = 200;

struct BbsUserRecord {
  std::string last_call_date;  // the eight characters after the length byte, whatever it says
  std::array<uint8_t, 4> flags{};
  uint16_t high_read = 0;
  std::array<std::byte, kBbsUserSize> raw{};  // the bytes decoded from; base for encoding
};

struct ExitInfo {
  BbsUserRecord user;
  uint16_t user_record_number = 0;
  uint16_t last_read = 0;
  std::array<std::byte, kExitInfoSize> raw{};  // the bytes decoded from; base for encoding
};

struct LastReadRecord {
  std::array<uint16_t, kLastReadAreas> areas{};  // areas[n - 1] belongs to area n
};

// Decodes one USERS.BBS record from exactly 158 bytes.
std::expected<BbsUserRecord, DecodeError> decode_bbs_user(Bytes b);
// Encodes a record over its raw bytes; a changed last-call date is written with length byte 8
// and cut or NUL-padded to eight characters.
std::array<std::byte, kBbsUserSize> encode(const BbsUserRecord& r);

// Decodes the first 453 bytes of EXITINFO.BBS, given exactly.
std::expected<ExitInfo, DecodeError> decode_exit_info(Bytes b);
std::array<std::byte, kExitInfoSize> encode(const ExitInfo& e);

// Decodes one LASTREAD.BBS record from exactly 400 bytes.
std::expected<LastReadRecord, DecodeError> decode_last_read(Bytes b);
std::array<std::byte, kLastReadSize> encode(const LastReadRecord& r);

// A record with every area's last-read number set to v.
LastReadRecord uniform_last_read(uint16_t v);

}  // namespace formats
