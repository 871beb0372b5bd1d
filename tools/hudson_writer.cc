/*
 * Appends messages to a Hudson base by deriving every position from the current file sizes, so no
 * state is kept between calls except the directory. The add method opens the three files, places
 * the message, encodes it through the helper functions and writes text, to-index entry and header
 * in that order. The header counts as the commit: the next record number comes from the header
 * file alone.
 */
#include "tools/hudson_writer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "formats/hudson.h"

namespace sample {
namespace {

using formats::kHudsonHeaderSize;
using formats::kHudsonTextBlockSize;
using formats::kHudsonToIndexSize;
using platform::File;
using platform::FileError;

// Opening for update comes first so that an existing base keeps its contents. Only NotFound leads
// to a new file; any other error goes back to the caller.
std::expected<File, FileError> open_or_create(const std::string& path) {
  auto f = File::open_update(path);
  if (f || f.error() != FileError::NotFound) return f;
  return File::create(path);
}

}  // namespace

std::vector<std::byte> hudson_text_blocks(const HudsonMessage& m) {
  return formats::encode_text_blocks(m.text, std::byte{m.slack});
}

std::array<std::byte, kHudsonHeaderSize> hudson_header(const HudsonMessage& m,
                                                       const HudsonPlacement& at) {
  formats::HudsonHeader h;
  h.number = at.number;
  h.reply_to = m.reply_to;
  h.next_reply = m.next_reply;
  h.times_read = m.times_read;
  h.start_block = at.start_block;
  h.block_count = at.block_count;
  h.dest_net = m.dest_net;
  h.dest_node = m.dest_node;
  h.orig_net = m.orig_net;
  h.orig_node = m.orig_node;
  h.dest_zone = m.dest_zone;
  h.orig_zone = m.orig_zone;
  h.cost = m.cost;
  h.attributes = m.attr;
  h.net_attributes = m.net_attr;
  h.board = m.area;
  h.post_time = m.time;
  h.post_date = m.date;
  h.to_name = m.to;
  h.from_name = m.from;
  h.subject = m.subject;
  return formats::encode(h);
}

std::array<std::byte, kHudsonToIndexSize> hudson_to_index_entry(const HudsonMessage& m) {
  formats::HudsonToIndexEntry e;
  // The slack is laid down before the name, and byte 0 is cleared, so that an empty name leaves a
  // zero byte followed by 35 slack bytes.
  e.raw.fill(std::byte{m.slack});
  e.raw[0] = std::byte{0};
  e.name = m.to_index_name.value_or(m.to);
  return formats::encode(e);
}

std::expected<HudsonPlacement, FileError> HudsonBaseWriter::add(const HudsonMessage& m) {
  auto headers = open_or_create(dir_ + "/MSGHDR.BBS");
  if (!headers) return std::unexpected(headers.error());
  auto text = open_or_create(dir_ + "/MSGTXT.BBS");
  if (!text) return std::unexpected(text.error());
  auto to_index = open_or_create(dir_ + "/MSGTOIDX.BBS");
  if (!to_index) return std::unexpected(to_index.error());

  auto header_bytes = headers->size();
  if (!header_bytes) return std::unexpected(header_bytes.error());
  auto text_bytes = text->size();
  if (!text_bytes) return std::unexpected(text_bytes.error());

  HudsonPlacement at;
  // Rounds down, so a partial header at the end is overwritten: 100 bytes of 187-byte records give
  // index 0.
  at.header_index = static_cast<uint32_t>(*header_bytes / kHudsonHeaderSize);
  // Rounds up, so a partial block is left alone and the new text starts behind it: 10 bytes give
  // block 1.
  uint64_t first_block = (*text_bytes + kHudsonTextBlockSize - 1) / kHudsonTextBlockSize;
  // A block carries one byte less text than its size, and the division rounds up: 255 bytes take
  // one block, 256 take two, none take none.
  uint64_t blocks = (m.text.size() + kHudsonTextBlockSize - 2) / (kHudsonTextBlockSize - 1);
  // The header holds 16-bit block numbers: a base or a text beyond them cannot be written.
  if (first_block > UINT16_MAX || blocks > UINT16_MAX) return std::unexpected(FileError::Corrupt);
  at.start_block = static_cast<uint16_t>(first_block);
  at.block_count = static_cast<uint16_t>(blocks);

  // An empty base starts at 1; otherwise the number is one above that of the last whole header,
  // read from its first two bytes. A number set in the message overrides both.
  at.number = 1;
  if (at.header_index > 0) {
    std::array<std::byte, kHudsonHeaderSize> last{};
    auto n = headers->read_at(uint64_t{at.header_index - 1} * kHudsonHeaderSize, last);
    if (!n) return std::unexpected(n.error());
    at.number = static_cast<uint16_t>(formats::get_u16(last, 0) + 1);
  }
  if (m.number) at.number = *m.number;

  auto block_bytes = hudson_text_blocks(m);
  // A message without text writes no block, but its header still gets the start block computed
  // above.
  if (!block_bytes.empty()) {
    if (auto w = text->write_at(first_block * kHudsonTextBlockSize, block_bytes); !w)
      return std::unexpected(w.error());
  }
  auto header = hudson_header(m, at);
  auto entry = hudson_to_index_entry(m);

  // The to-index entry first, so that a failure leaves no header without its entry.
  if (auto w = to_index->write_at(uint64_t{at.header_index} * kHudsonToIndexSize, entry); !w)
    return std::unexpected(w.error());
  if (auto w = headers->write_at(uint64_t{at.header_index} * kHudsonHeaderSize, header); !w)
    return std::unexpected(w.error());
  return at;
}

}  // namespace sample
