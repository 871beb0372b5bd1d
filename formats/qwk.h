// Records of QWK mail packets and REP reply packets (MESSAGES.DAT, BBSID.MSG and the *.NDX
// indexes), as the offline readers read and write them.
//
// A message file is a run of 128-byte blocks. Block 1 is the packet's own header: in MESSAGES.DAT
// a text beginning "Produced by ", in a reply packet (BBSID.MSG) the board's BBSID, left-justified
// and blank-padded. Each message is one header block followed by its text blocks.
//
// QwkHeader, one message header block (128 bytes); texts are left-justified and blank-padded:
//   off size field
//     0    1 status           ' ' public, '-' public read, '+' private, '*' private read
//                             (a few readers swap the private pair: both mean private)
//     1    7 number           ASCII: the message number (in a reply, often the conference)
//     8    8 date             "MM-DD-YY"
//    16    5 time             "HH:MM"
//    21   25 to
//    46   25 from
//    71   25 subject
//    96   12 password         unused, blanks
//   108    8 reference        ASCII: the message this one answers, blanks or 0 for none
//   116    6 blocks           ASCII: blocks of the message, the header included
//   122    1 active           0xE1 active, 0xE2 killed
//   123    2 conference       u16
//   125    2 logical_number   u16, the message's place in the packet
//   127    1 net_tag          ' ', or '*' where the reader should add a network tag
//
// The text: lines ended by 0xE3 (in place of CR LF), the last block padded with blanks.
//
// QwkIndexEntry, one record of an NNN.NDX or PERSONAL.NDX file (5 bytes):
//     0    4 block            Microsoft binary single: the message's header block, block 1 the
//                             packet's header
//     4    1 conference       u8, the low byte of the conference number
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "formats/bytes.h"

namespace formats {

inline constexpr size_t kQwkBlockSize = 128;
inline constexpr size_t kQwkIndexSize = 5;
inline constexpr size_t kQwkNameWidth = 25;  // To, From and Subject in the header
inline constexpr size_t kQwkBbsIdMax = 8;    // the BBSID names BBSID.QWK, BBSID.REP and BBSID.MSG

inline constexpr uint8_t kQwkLineEnd = 0xE3;
inline constexpr uint8_t kQwkActive = 0xE1;
inline constexpr uint8_t kQwkKilled = 0xE2;

struct QwkHeader {
  char status = ' ';
  std::string number;  // the fields' texts with the padding blanks at their ends removed
  std::string date;
  std::string time;
  std::string to;
  std::string from;
  std::string subject;
  std::string password;
  std::string reference;
  std::string blocks;
  uint8_t active = kQwkActive;
  uint16_t conference = 0;
  uint16_t logical_number = 0;
  char net_tag = ' ';

  bool is_private() const { return status == '+' || status == '*'; }
};

// Decodes one header block from exactly 128 bytes.
std::expected<QwkHeader, DecodeError> decode_qwk_header(Bytes b);
// Encodes a header: each text cut to its field's width and padded with blanks.
std::array<std::byte, kQwkBlockSize> encode(const QwkHeader& h);

// A header field's number: decimal digits, blanks allowed around them; nothing else, and at
// most the field's width of digits. An empty field is no number.
std::optional<uint32_t> qwk_number(std::string_view field);

// The packet's first block: `text` cut to 128 bytes and padded with blanks.
std::array<std::byte, kQwkBlockSize> qwk_first_block(std::string_view text);
// The BBSID a reply packet's first block names: its text up to the first blank or NUL, at most
// eight characters are looked at.
std::string rep_bbsid(Bytes first_block);

// Blocks a message of `text_bytes` bytes of text takes, its header included; a message without
// text still gets one (blank) text block, since readers pass over a header-only last message.
uint32_t qwk_message_blocks(size_t text_bytes);

// A whole number as a Microsoft binary single, exact below 2^24 (block numbers of every packet a
// door can write); 0 is four zero bytes.
std::array<std::byte, 4> msbin_from_u32(uint32_t n);
// A Microsoft binary single as a whole number: nullopt for a negative, fractional or
// out-of-range value (a damaged index).
std::optional<uint32_t> msbin_to_u32(Bytes four);

struct QwkIndexEntry {
  uint32_t block = 0;
  uint8_t conference = 0;
};

// Decodes one index record from exactly 5 bytes; a block that is no whole number reads as 0,
// which names no message (block 1 is the packet's header).
std::expected<QwkIndexEntry, DecodeError> decode_qwk_index(Bytes b);
std::array<std::byte, kQwkIndexSize> encode(const QwkIndexEntry& e);

}  // namespace formats
