// Records of the Hudson message base: MSGHDR.BBS, MSGTXT.BBS and MSGTOIDX.BBS.
//
// HudsonHeader, one record of MSGHDR.BBS (187 bytes; record i at byte 187 * i):
//   off size field
//     0    2 number           u16  message number
//     2    2 reply_to         u16  message this one answers, 0 none
//     4    2 next_reply       u16  first answer to this message, 0 none
//     6    2 times_read       u16
//     8    2 start_block      u16  first text block in MSGTXT.BBS
//    10    2 block_count      u16
//    12    2 dest_net         i16
//    14    2 dest_node        i16
//    16    2 orig_net         i16
//    18    2 orig_node        i16
//    20    1 dest_zone        u8
//    21    1 orig_zone        u8
//    22    2 cost             i16
//    24    1 attributes       bits (0x01 deleted, 0x08 private, 0x10 received; others carried)
//    25    1 net_attributes   bits
//    26    1 board            u8   message area 1..200
//    27    6 post_time        Pascal string, capacity 5   "hh:mm"
//    33    9 post_date        Pascal string, capacity 8   "mm-dd-yy"
//    42   36 to_name          Pascal string, capacity 35
//    78   36 from_name        Pascal string, capacity 35
//   114   73 subject          Pascal string, capacity 72
//
// HudsonTextBlock, one record of MSGTXT.BBS (256 bytes; block b at byte 256 * b):
//     0    1 length           u8   used bytes of text
//     1  255 text
//
// HudsonToIndexEntry, one record of MSGTOIDX.BBS (36 bytes; entry i belongs to header i):
//     0   36 name             Pascal string, capacity 35: the addressee
//
// The bytes after a Pascal string's text are never read; every record keeps the bytes it was
// decoded from, and encoding writes back only what changed, so a rewrite leaves the rest as the
// BBS wrote it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bytes.h"

namespace formats {

inline constexpr size_t kHudsonHeaderSize = 187;
inline constexpr size_t kHudsonTextBlockSize = 256;
inline constexpr size_t kHudsonToIndexSize = 36;

// Where the fields a scan reads or marks lie in a header record, and the capacities of its names.
inline constexpr size_t kHudsonNumberAt = 0;
inline constexpr size_t kHudsonTimesReadAt = 6;
inline constexpr size_t kHudsonStartBlockAt = 8;
inline constexpr size_t kHudsonBlockCountAt = 10;
inline constexpr size_t kHudsonAttributesAt = 24;
inline constexpr size_t kHudsonBoardAt = 26;
inline constexpr size_t kHudsonToNameAt = 42;
inline constexpr size_t kHudsonFromNameAt = 78;
inline constexpr size_t kHudsonSubjectAt = 114;
inline constexpr size_t kHudsonNameCapacity = 35;

inline constexpr uint8_t kHudsonDeleted = 0x01;
inline constexpr uint8_t kHudsonPrivate = 0x08;
inline constexpr uint8_t kHudsonReceived = 0x10;

// The to-index text the door leaves on mail it has delivered.
inline constexpr std::string_view kDoorReadMark = "* Read using OMV *";

struct HudsonHeader {
  uint16_t number = 0;
  uint16_t reply_to = 0;
  uint16_t next_reply = 0;
  uint16_t times_read = 0;
  uint16_t start_block = 0;
  uint16_t block_count = 0;
  int16_t dest_net = 0;
  int16_t dest_node = 0;
  int16_t orig_net = 0;
  int16_t orig_node = 0;
  uint8_t dest_zone = 0;
  uint8_t orig_zone = 0;
  int16_t cost = 0;
  uint8_t attributes = 0;
  uint8_t net_attributes = 0;
  uint8_t board = 0;
  std::string post_time;
  std::string post_date;
  std::string to_name;
  std::string from_name;
  std::string subject;
  std::array<std::byte, kHudsonHeaderSize> raw{};  // the bytes decoded from; base for encoding
};

// One header record read where it lies: the fields a scan tests, straight from the record's
// bytes, so that only a header in use is decoded into strings. It holds no copy: the bytes must
// outlive the view.
class HudsonHeaderView {
 public:
  using Record = std::span<const std::byte, kHudsonHeaderSize>;
  explicit HudsonHeaderView(Record b) : b_(b) {}

  uint16_t number() const { return get_u16(b_, kHudsonNumberAt); }
  uint16_t start_block() const { return get_u16(b_, kHudsonStartBlockAt); }
  uint16_t block_count() const { return get_u16(b_, kHudsonBlockCountAt); }
  uint8_t attributes() const { return get_u8(b_, kHudsonAttributesAt); }
  uint8_t board() const { return get_u8(b_, kHudsonBoardAt); }
  bool deleted() const { return (attributes() & kHudsonDeleted) != 0; }
  bool is_private() const { return (attributes() & kHudsonPrivate) != 0; }
  // The names' text, exactly as decoding gives it (a length byte above 35 taken as 35).
  Bytes to_name() const { return pstring_text(b_, kHudsonToNameAt, kHudsonNameCapacity); }
  Bytes from_name() const { return pstring_text(b_, kHudsonFromNameAt, kHudsonNameCapacity); }
  Record bytes() const { return b_; }

 private:
  Record b_;
};

struct HudsonTextBlock {
  uint8_t length = 0;
  std::array<std::byte, kHudsonTextBlockSize - 1> text{};

  // The used part of the text: its first `length` bytes.
  Bytes used() const { return Bytes(text).first(length); }
};

struct HudsonToIndexEntry {
  std::string name;
  std::array<std::byte, kHudsonToIndexSize> raw{};  // the bytes decoded from; base for encoding
};

// Decodes one header from exactly 187 bytes.
std::expected<HudsonHeader, DecodeError> decode_hudson_header(Bytes b);
// The same into `h`, reusing its strings' storage; `h` is unchanged when the size is wrong.
std::expected<void, DecodeError> decode_hudson_header_into(Bytes b, HudsonHeader& h);
// Encodes a header over the bytes it was decoded from (zeros for a header built in memory).
std::array<std::byte, kHudsonHeaderSize> encode(const HudsonHeader& h);

// The used part of text block `b` where it lies: the first `length` bytes after the length.
inline Bytes text_block_used(std::span<const std::byte, kHudsonTextBlockSize> b) {
  return Bytes(b).subspan(1, get_u8(b, 0));
}

// Decodes one text block from exactly 256 bytes.
std::expected<HudsonTextBlock, DecodeError> decode_hudson_text_block(Bytes b);
std::array<std::byte, kHudsonTextBlockSize> encode(const HudsonTextBlock& t);
// `text` as the run of text blocks that holds it, 255 bytes of text to a block (none for an empty
// text); the unused bytes of the last block are `slack`.
std::vector<std::byte> encode_text_blocks(std::string_view text, std::byte slack = std::byte{0});

// Decodes one to-index entry from exactly 36 bytes.
std::expected<HudsonToIndexEntry, DecodeError> decode_hudson_to_index(Bytes b);
std::array<std::byte, kHudsonToIndexSize> encode(const HudsonToIndexEntry& e);

// True when a stored name is the caller's: same length, ASCII letters equal whatever their case,
// every other byte equal.
bool names_match(Bytes stored, std::string_view caller);

// True when a to-index entry's name counts as already received: it begins with "* Re" in any case.
bool is_marked_received(Bytes name);

// The name of the to-index entry `b` (36 bytes) where it lies, as decoding gives it.
inline Bytes to_index_name(Bytes b) { return pstring_text(b, 0, kHudsonNameCapacity); }

// Counts one more reading of header record `b` (187 bytes) where it lies: times_read + 1 (65535
// becomes 0) and, when `received`, the received bit; every other byte is kept. This is what
// decoding, changing those two fields and encoding would write.
void count_header_read(MutableBytes b, bool received);

// Puts the door's read mark on the entry: bytes 0..19 become the length 18, the mark's text and a
// zero byte; bytes 20..35 keep what they held.
void mark_read_by_door(HudsonToIndexEntry& e);
// The same on the entry's bytes (36) where they lie.
void mark_read_by_door(MutableBytes b);

}  // namespace formats
