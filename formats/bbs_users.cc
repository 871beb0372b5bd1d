/*
 * Converts caller records between bytes and structs. Decoding a user or exit record keeps a copy
 * of the input in raw, and encoding starts from that copy and lays the fields over it, so
 * undecoded bytes survive a round trip. The exit record hands its embedded user record to the same
 * pair of functions. Last-read records need no such copy, as their 200 words cover all 400 bytes.
 */
#include "formats/bbs_users.h"

#include <algorithm>

namespace formats {
namespace {

constexpr size_t kDateChars = 8;

// Takes bytes 111 to 118 whatever the length byte says, NULs included. Encoding uses it too, to
// see whether the date was changed.
std::string date_chars(Bytes b) {
  std::string s(kDateChars, '\0');
  for (size_t i = 0; i < kDateChars; ++i)
    s[i] = static_cast<char>(get_u8(b, kBbsUserLastCallDate + 1 + i));
  return s;
}

}  // namespace

std::expected<BbsUserRecord, DecodeError> decode_bbs_user(Bytes b) {
  if (auto ok = check_size(b, kBbsUserSize); !ok) return std::unexpected(ok.error());
  BbsUserRecord r;
  std::copy(b.begin(), b.end(), r.raw.begin());
  r.last_call_date = date_chars(b);
  for (size_t i = 0; i < r.flags.size(); ++i) r.flags[i] = get_u8(b, kBbsUserFlags + i);
  r.high_read = get_u16(b, kBbsUserHighRead);
  return r;
}

std::array<std::byte, kBbsUserSize> encode(const BbsUserRecord& r) {
  std::array<std::byte, kBbsUserSize> out = r.raw;
  MutableBytes b(out);
  // An unchanged date is skipped so that its length byte, even a 0, stays as read. A shorter text
  // counts as changed: "01-02" is written with length 8 and three NULs.
  if (date_chars(b) != r.last_call_date) {
    std::string date = r.last_call_date.substr(0, kDateChars);
    date.resize(kDateChars, '\0');
    put_u8(b, kBbsUserLastCallDate, kDateChars);
    put_cstring(b, kBbsUserLastCallDate + 1, kDateChars, date);
  }
  for (size_t i = 0; i < r.flags.size(); ++i) put_u8(b, kBbsUserFlags + i, r.flags[i]);
  put_u16(b, kBbsUserHighRead, r.high_read);
  return out;
}

std::expected<ExitInfo, DecodeError> decode_exit_info(Bytes b) {
  if (auto ok = check_size(b, kExitInfoSize); !ok) return std::unexpected(ok.error());
  ExitInfo e;
  std::copy(b.begin(), b.end(), e.raw.begin());
  // The slice has exactly the size decode_bbs_user demands and ends at byte 399 of the 453 checked
  // above, so the result can be dereferenced without a test.
  e.user = *decode_bbs_user(b.subspan(kExitInfoUser, kBbsUserSize));
  e.user_record_number = get_u16(b, kExitInfoRecordNumber);
  e.last_read = get_u16(b, kExitInfoLastRead);
  return e;
}

std::array<std::byte, kExitInfoSize> encode(const ExitInfo& e) {
  std::array<std::byte, kExitInfoSize> out = e.raw;
  auto user = encode(e.user);
  // The user's own raw bytes replace this range of e.raw, so a change made directly to e.raw
  // between 241 and 398 is lost.
  std::copy(user.begin(), user.end(), out.begin() + kExitInfoUser);
  put_u16(out, kExitInfoRecordNumber, e.user_record_number);
  // Independent of user.high_read: a caller changing one must set the other as well to keep them
  // equal.
  put_u16(out, kExitInfoLastRead, e.last_read);
  return out;
}

std::expected<LastReadRecord, DecodeError> decode_last_read(Bytes b) {
  if (auto ok = check_size(b, kLastReadSize); !ok) return std::unexpected(ok.error());
  LastReadRecord r;
  for (size_t i = 0; i < kLastReadAreas; ++i) r.areas[i] = get_u16(b, 2 * i);
  return r;
}

std::array<std::byte, kLastReadSize> encode(const LastReadRecord& r) {
  std::array<std::byte, kLastReadSize> out{};
  for (size_t i = 0; i < kLastReadAreas; ++i) put_u16(out, 2 * i, r.areas[i]);
  return out;
}

LastReadRecord uniform_last_read(uint16_t v) {
  LastReadRecord r;
  r.areas.fill(v);
  return r;
}

}  // namespace formats
