#include "maildoor/bundle/message_base.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace maildoor::bundle {
namespace {

using formats::kHudsonHeaderSize;
using formats::kHudsonTextBlockSize;
using platform::FileError;

constexpr std::string_view kNotSynchronised =
    "\n\r***ERROR*** MSGTOIDX.BBS is not synchronized with MSGHDR.BBS!\n\r";

BaseFailure failure(BaseFile file) {
  switch (file) {
    case BaseFile::Headers:
      return {file, Ending::MessageHeadersLocked,
              "\r\nE r r o r  14  -  Unable to open 'MSGHDR.BBS' with Read/Write Access!\r\n\n"};
    case BaseFile::Text:
      return {file, Ending::NoMessageText,
              "\r\n**FATAL ERROR 13** - There is no 'MSGTXT.BBS' file!\r\n\n"};
    case BaseFile::ToIndex:
      break;
  }
  return {BaseFile::ToIndex, Ending::NoToIndex,
          "\r\n**FATAL ERROR 17** - There is no 'MSGTOIDX.BBS' file!\r\n\n"};
}

}  // namespace

MessageBase::MessageBase(const platform::DosPaths& paths, BaseLocation where, CallerTalk& events)
    : paths_(paths), where_(std::move(where)), events_(events) {}

std::string MessageBase::host_path(std::string_view name) const {
  if (auto here = paths_.find(name)) return *here;
  if (where_.ra_system) {
    // The message-base directory is used whether or not the file is there: the open then fails.
    std::string dos = where_.message_base_dir + std::string(name);
    if (auto there = paths_.find(dos)) return *there;
    return paths_.translate(dos).value_or("");
  }
  return paths_.translate(name).value_or("");
}

std::expected<void, BaseFailure> MessageBase::open_headers(bool caller_has_door_record) {
  auto f = platform::File::open_update(host_path("MSGHDR.BBS"));
  if (!f) return std::unexpected(failure(BaseFile::Headers));
  headers_ = std::move(*f);
  // A file that opens but cannot be read is no more usable than one that does not open.
  if (!take_statistics(caller_has_door_record)) {
    headers_.close();
    return std::unexpected(failure(BaseFile::Headers));
  }
  return {};
}

std::expected<void, BaseFailure> MessageBase::open_text_files() {
  auto text = platform::File::open_read(host_path("MSGTXT.BBS"));
  if (!text) return std::unexpected(failure(BaseFile::Text));
  text_ = std::move(*text);
  auto index = platform::File::open_update(host_path("MSGTOIDX.BBS"));
  if (!index) return std::unexpected(failure(BaseFile::ToIndex));
  to_index_ = std::move(*index);
  return {};
}

std::expected<std::optional<formats::HudsonHeader>, FileError> MessageBase::header_at(
    int64_t offset) {
  std::array<std::byte, kHudsonHeaderSize> buf{};
  auto n = headers_.read_at(static_cast<uint64_t>(offset), buf);
  if (!n) return std::unexpected(n.error());
  if (*n < buf.size()) return std::nullopt;
  auto h = formats::decode_hudson_header(buf);
  if (!h) return std::unexpected(FileError::Corrupt);
  return *h;
}

std::expected<void, FileError> MessageBase::take_statistics(bool caller_has_door_record) {
  auto size = headers_.size();
  if (!size) return std::unexpected(size.error());
  // Bytes after the last whole record are a damaged tail: no record is read across it.
  stats_ = {};
  stats_.header_count = static_cast<uint32_t>(*size / kHudsonHeaderSize);
  if (stats_.header_count > 0) {
    auto first = header_at(0);
    if (!first) return std::unexpected(first.error());
    auto last = header_at(int64_t{stats_.header_count - 1} * int64_t{kHudsonHeaderSize});
    if (!last) return std::unexpected(last.error());
    if (*first) stats_.low_number = (*first)->number;
    if (*last) stats_.high_number = (*last)->number;
  }
  stats_.mark_index = stats_.header_count / 5 * 4;
  stats_.mark_position =
      std::max<int64_t>(0, (int64_t{stats_.mark_index} - 1) * int64_t{kHudsonHeaderSize});

  char line[64];
  std::snprintf(line, sizeof line, "80%% = %u; pos(80%%) = %ld", stats_.mark_index,
                static_cast<long>(stats_.mark_position));
  events_.local_print(line);

  seek(stats_.mark_position);
  if (read_next() == HeaderRead::io_error) return std::unexpected(FileError::Io);
  if (has_current_) stats_.mark_number = current_view().number();
  std::snprintf(line, sizeof line, "; Mesg[80%%] = %u\n\r", stats_.mark_number);
  events_.local_print(line);

  stats_.new_user_mark = caller_has_door_record ? 0 : stats_.mark_number;
  return {};
}

void MessageBase::seek(int64_t position) {
  next_index_ = static_cast<uint32_t>(std::max<int64_t>(0, position) / int64_t{kHudsonHeaderSize});
  // A new pass reads the files afresh, with whatever other nodes wrote meanwhile.
  keep_current();
  headers_ahead_.clear();
  text_ahead_.clear();
  index_ahead_.clear();
}

void MessageBase::keep_current() {
  if (current_record_.data() == current_raw_.data()) return;
  std::copy(current_record_.begin(), current_record_.end(), current_raw_.begin());
  current_record_ = current_raw_;
}

HeaderRead MessageBase::read_next_run() {
  // At the end, too, the file is read again: other nodes may since have added headers. The new
  // run is read over the one the current header lies in.
  keep_current();
  auto record = headers_ahead_.record(headers_, next_index_);
  if (!record) return HeaderRead::io_error;
  if (record->empty()) return HeaderRead::end;
  take_current(*record);
  return HeaderRead::ok;
}

const formats::HudsonHeader& MessageBase::current() const {
  if (!current_decoded_) {
    // Into the current header's own strings: no allocation for each header decoded. A whole
    // record always decodes.
    (void)formats::decode_hudson_header_into(current_record_, current_);
    current_decoded_ = true;
  }
  return current_;
}

std::expected<std::string_view, FileError> MessageBase::read_text() {
  text_out_.clear();
  const formats::HudsonHeaderView h = current_view();
  const uint32_t first = h.start_block();
  for (uint32_t b = first; b < first + h.block_count(); ++b) {
    auto block = text_ahead_.record(text_, b);
    if (!block) return std::unexpected(block.error());
    if (block->empty()) break;  // a block that is not whole ends the text
    formats::append_bytes(text_out_,
                          formats::text_block_used(block->first<kHudsonTextBlockSize>()));
  }
  return text_out_;
}

std::expected<ReadMark, FileError> MessageBase::note_read(std::string_view caller_name) {
  if (!has_current_) return std::unexpected(FileError::Corrupt);
  const formats::HudsonHeaderView h = current_view();
  if (!formats::names_match(h.to_name(), caller_name)) {
    marks_.add(current_index_, h.number(), false);
    return ReadMark::header_only;
  }

  auto entry = index_ahead_.record(to_index_, current_index_);
  if (!entry) {
    // The header is marked all the same; its entry is not touched.
    marks_.add(current_index_, h.number(), false);
    return std::unexpected(entry.error());
  }
  ReadMark found = ReadMark::not_synchronised;
  // A to-index shorter than the header file has no entry for this header: out of step.
  if (!entry->empty()) {
    const formats::Bytes name = formats::to_index_name(*entry);
    if (formats::names_match(name, caller_name))
      found = ReadMark::to_index_due;
    else if (formats::is_marked_received(name))
      found = ReadMark::already_received;
  }
  marks_.add(current_index_, h.number(), found == ReadMark::to_index_due);
  if (found == ReadMark::not_synchronised) events_.send_text(kNotSynchronised);
  return found;
}

std::expected<void, FileError> MessageBase::apply_read_marks(std::string_view caller_name) {
  // Headers and entries read ahead before the marks are stale now.
  keep_current();
  headers_ahead_.clear();
  index_ahead_.clear();
  return marks_.apply(headers_, to_index_, caller_name);
}

}  // namespace maildoor::bundle
