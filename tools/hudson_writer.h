// Builds Hudson message bases for tests and sample systems: one message at a time is appended
// to MSGHDR.BBS, MSGTXT.BBS and MSGTOIDX.BBS in a directory, as a BBS would write it.
//
// Only the three files the door reads are written; the BBS's own MSGIDX.BBS and MSGINFO.BBS are
// not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "formats/hudson.h"
#include "platform/files/dos_file.h"

namespace sample {

// One message as it goes into the base.
struct HudsonMessage {
  std::string from;
  std::string to;
  std::string subject;
  uint8_t area = 1;
  std::string date = "01-01-93";   // mm-dd-yy
  std::string time = "12:00";      // hh:mm
  uint8_t attr = 0;                // attribute bits (formats::kHudsonPrivate, ...)
  std::string text;                // the bytes of the text, CR ending each line
  std::optional<uint16_t> number;  // one above the last header's number when absent
  uint16_t reply_to = 0;
  uint16_t next_reply = 0;
  uint16_t times_read = 0;
  int16_t orig_net = 0;
  int16_t orig_node = 0;
  uint8_t orig_zone = 0;
  int16_t dest_net = 0;
  int16_t dest_node = 0;
  uint8_t dest_zone = 0;
  int16_t cost = 0;
  uint8_t net_attr = 0;
  std::optional<std::string> to_index_name;  // the to-index entry's name; `to` when absent
  uint8_t slack = 0;  // fills the unused bytes of text blocks and of the to-index entry
};

// Where a message went.
struct HudsonPlacement {
  uint16_t number = 0;
  uint32_t header_index = 0;  // record number in MSGHDR.BBS and MSGTOIDX.BBS
  uint16_t start_block = 0;
  uint16_t block_count = 0;
};

// The message's text as MSGTXT.BBS blocks, 255 bytes of text to a block, the unused bytes `slack`.
std::vector<std::byte> hudson_text_blocks(const HudsonMessage& m);

// The message's MSGHDR.BBS record, numbered and pointing at its blocks as `at` says.
std::array<std::byte, formats::kHudsonHeaderSize> hudson_header(const HudsonMessage& m,
                                                                const HudsonPlacement& at);

// The message's MSGTOIDX.BBS entry.
std::array<std::byte, formats::kHudsonToIndexSize> hudson_to_index_entry(const HudsonMessage& m);

class HudsonBaseWriter {
 public:
  // `host_dir` is the directory on this machine that holds (or will hold) the base.
  explicit HudsonBaseWriter(std::string host_dir) : dir_(std::move(host_dir)) {}

  // Appends one message: its header after the last whole header, its text in 255-byte blocks
  // after the last whole block, its to-index entry at the header's record number.
  std::expected<HudsonPlacement, platform::FileError> add(const HudsonMessage& m);

 private:
  std::string dir_;
};

}  // namespace sample
