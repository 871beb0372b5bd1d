/*
 * Builds a QWK packet in step with the pack loop. begin_pack() creates the message file,
 * write_message() appends header and text blocks while collecting index records in memory, and
 * end_pack() writes those records out and adds the control files. A running block number ties the
 * index to the message file, so the calls must keep that order. A failure sets a flag and the pack
 * runs on; write_failed() reports it afterwards.
 */
#include "maildoor/bundle/qwk_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "formats/qwk_packet.h"
#include "maildoor/bundle/bundle_writer.h"

namespace maildoor::bundle {
namespace {

// printf's "%s" reads a C string: a NUL inside the text ends it.
std::string_view c_text(std::string_view s) { return s.substr(0, s.find('\0')); }

std::string two_digits(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n % 100);
  return b;
}

}  // namespace

// Three digits are a minimum, not a limit: conference 7 gives "007.NDX" and 1000 gives "1000.NDX".
std::string qwk_index_name(uint16_t conference) {
  char b[16];
  std::snprintf(b, sizeof b, "%03u.NDX", static_cast<unsigned>(conference));
  return b;
}

void QwkWriter::begin_pack() {
  summary_.selected_heading();
  messages_ = files_.create(kQwkMessagesFile);
  // With no message file, later messages are still counted and indexed but not written, and the
  // flag marks the packet incomplete.
  if (!messages_) {
    failed_ = true;
    return;
  }
  names_.emplace_back(kQwkMessagesFile);
  messages_->write(bytes_text(
      formats::qwk_first_block("Produced by " + call_.door_name + " " + call_.door_version)));
}

std::optional<uint16_t> QwkWriter::write_message(const formats::HudsonHeader& h,
                                                 std::string_view area_tag, unsigned scanned_count,
                                                 std::string_view text) {
  // Counting comes first, because the logical number and the allowance test below both use the
  // count that includes this message.
  const bool to_caller =
      tally_.count(h, area_tag, scanned_count, c_text(cleaned_subject(h.subject)));
  const bool is_private = (h.attributes & formats::kHudsonPrivate) != 0;
  const bool received = (h.attributes & formats::kHudsonReceived) != 0;

  std::string& body = body_;
  body = formats::qwk_extended_lines(h.to_name, h.from_name, h.subject);
  formats::append_qwk_text(body, text);
  const uint32_t blocks = formats::qwk_message_blocks(body.size());
  // The block count includes the header, so the text fills one block less. With 128-byte blocks,
  // 300 bytes of text are padded with spaces to 384, making 4 blocks in all.
  body.resize((blocks - 1) * formats::kQwkBlockSize, ' ');

  formats::QwkHeader q;
  q.status = formats::qwk_status(is_private, received);
  q.number = std::to_string(h.number);
  q.date = c_text(h.post_date);
  q.time = c_text(h.post_time);
  q.to = c_text(h.to_name);
  q.from = c_text(h.from_name);
  q.subject = c_text(h.subject);
  if (h.reply_to != 0) q.reference = std::to_string(h.reply_to);
  q.blocks = std::to_string(blocks);
  q.conference = h.board;
  q.logical_number = static_cast<uint16_t>(tally_.packed_count());

  // The record must take next_block_ before it advances, so that it points at this message's
  // header. It holds only the board's low byte: board 300 is stored as 44, while the map key keeps
  // the full number.
  const std::string record = bytes_text(
      formats::encode(formats::QwkIndexEntry{next_block_, static_cast<uint8_t>(h.board & 0xFF)}));
  indexes_[h.board] += record;
  if (to_caller) personal_ += record;
  next_block_ += blocks;

  if (messages_) {
    const auto block = formats::encode(q);
    std::array<char, formats::kQwkBlockSize> header;
    std::transform(block.begin(), block.end(), header.begin(),
                   [](std::byte b) { return static_cast<char>(b); });
    messages_->write(std::string_view(header.data(), header.size()));
    messages_->write(body);
  }
  // The mark goes out after count() has sent any progress line, so it appears behind it.
  if (to_caller && !received) tally_.newly_read();
  if (tally_.allowance_reached()) return h.number;
  return std::nullopt;
}

std::vector<formats::QwkConference> QwkWriter::conferences() const {
  std::vector<formats::QwkConference> out;
  for (size_t a = 0; a < areas_.size(); ++a) {
    const bbsdata::AreaEntry& e = areas_[a];
    const bool has_mail = indexes_.contains(static_cast<uint16_t>(a));
    // Area 0 is listed only when it has mail; other areas also when they merely exist. Mail forces
    // the last flag on even for an area that is not open.
    if (a == 0 && !has_mail) continue;
    if (!e.exists() && !has_mail) continue;
    std::string name = !e.name.empty() ? e.name : e.tag;
    if (name.empty()) name = "Area " + std::to_string(a);
    out.push_back({static_cast<uint16_t>(a), name, e.open_areas || has_mail});
  }
  return out;
}

void QwkWriter::write_file(std::string_view name, std::string_view bytes) {
  auto sink = files_.create(name);
  if (!sink) {
    failed_ = true;
    return;
  }
  names_.emplace_back(name);
  sink->write(bytes);
  sink->close();
  // Failure is checked after close(), so that an error while closing counts too.
  if (sink->failed()) failed_ = true;
}

void QwkWriter::end_pack() {
  if (messages_) {
    messages_->close();
    if (messages_->failed()) failed_ = true;
  }
  // The summary is closed before the early return, so it is finished even when nothing was packed
  // and no further files follow.
  summary_.close();
  if (tally_.packed_count() == 0) return;

  for (const auto& [conference, records] : indexes_)
    write_file(qwk_index_name(conference), records);
  if (!personal_.empty()) write_file(kQwkPersonalIndex, personal_);

  // Without a clock the zeroed time yields the date 01-00-1900.
  const std::tm now = call_.now ? call_.now() : std::tm{};
  formats::QwkControl c;
  c.bbs_name = call_.bbs_name;
  c.place = call_.place;
  c.phone = call_.phone;
  c.sysop = call_.sysop;
  c.bbsid = call_.bbsid;
  c.date = two_digits(now.tm_mon + 1) + "-" + two_digits(now.tm_mday) + "-" +
           std::to_string(now.tm_year + 1900);
  c.time = two_digits(now.tm_hour) + ":" + two_digits(now.tm_min) + ":" + two_digits(now.tm_sec);
  c.caller = call_.caller_name;
  c.messages = tally_.packed_count();
  // The list depends on which boards have index records, so it is built after the last message and
  // then reused for the to-reader file.
  c.conferences = conferences();
  write_file(kQwkControlFile, formats::control_dat_text(c));
  write_file(kQwkDoorIdFile, formats::door_id_text({call_.door_name, call_.door_version,
                                                    call_.system, call_.control_name}));
  write_file(kQwkToReaderFile, formats::toreader_text(c.conferences));
}

// The summary tracks its own failures, so both states are needed here.
bool QwkWriter::write_failed() const { return failed_ || summary_.failed(); }

}  // namespace maildoor::bundle
