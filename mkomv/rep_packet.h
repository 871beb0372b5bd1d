// The message file of a reply packet (BBSID.MSG): block 1 names the board, then each reply is a
// QWK header block and its text blocks, the header's block count taking the header in. A reply
// reader may open its text with the extended header lines "To: ", "From: " and "Subject: " for
// names longer than the header's 25 characters; those lines are taken and removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mkomv {

struct Reply {
  size_t index = 0;         // 1 for the first reply of the packet
  uint16_t conference = 0;  // the area's board number
  bool is_private = false;
  std::string to;
  std::string from;
  std::string subject;
  uint16_t reference = 0;          // the message this one answers, 0 none
  std::string date;                // "MM-DD-YY" as the reader wrote it
  std::string time;                // "HH:MM"
  std::vector<std::string> lines;  // the text, without line ends or the padding of the last block
  std::string bytes;               // the header and text blocks as they came, for the digest
};

struct ParsedPacket {
  std::string bbsid;
  std::vector<Reply> replies;
};

// Splits the file; a damaged file (not whole blocks, a block count below 2 or past the end, a
// header that is not active) is refused whole with the reason.
std::expected<ParsedPacket, std::string> parse_message_file(std::span<const std::byte> file);

// Whether a packet's BBSID names this board: the BBSID a QWK packet of the board carries (the
// setup's, as the door names its packets), compared without regard to case.
bool bbsid_matches(std::string_view packet_id, std::string_view board_bbsid);

}  // namespace mkomv
