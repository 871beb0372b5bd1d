// The door's view of the Hudson message base: MSGHDR.BBS walked header by header, MSGTXT.BBS read
// block by block, MSGTOIDX.BBS rewritten when mail to the caller has been delivered.
//
// Other nodes and the BBS use the same files while the door runs, so no file is locked as a whole
// and every write is whole records at their own offsets; only headers being marked read are
// locked, for their read-modify-write, against the doors on other nodes. Deny-none and the plain
// DOS open are both an ordinary open on Linux, so the file-sharing state makes no difference
// here. Every read is a positioned read of whole records with the kernel's cache doing the
// buffering, except that a pass over the headers reads a run of them at a time, and so does the
// reading of texts and of the caller's to-index entries: a new pass (any seek), applying the
// read marks and every read past such a run read the file again. The DOS stream buffers (and
// the setup file's NoBuff, which only chose the text file's buffer) have nothing left to select.
//
// The pack's read marks are only noted while the bundle is written (read_marks.h) and reach the
// files when the pack applies them, once the bundle has been handed over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/hudson.h"
#include "maildoor/bundle/read_marks.h"
#include "maildoor/bundle/records_ahead.h"
#include "maildoor/core/caller_talk.h"
#include "maildoor/core/endings.h"
#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"

namespace maildoor::bundle {

enum class BaseFile { Headers, Text, ToIndex };

// A file of the base that could not be opened: the door sends `text` to the caller with
// send_text and ends with `ending` at once; nothing has been written to the base.
struct BaseFailure {
  BaseFile file = BaseFile::Headers;
  Ending ending = Ending::Declined;
  std::string text;
  bool operator==(const BaseFailure&) const = default;
  // The exit code of the ending.
  int code() const { return exit_code(ending); }
};

// Where the base is looked for: the current directory first, then, on a RemoteAccess system,
// the message-base directory of the BBS configuration (a DOS path ending in a backslash).
struct BaseLocation {
  bool ra_system = false;
  std::string message_base_dir;
};

// Taken when the header file is opened. Only whole 187-byte records count.
struct BaseStatistics {
  uint16_t low_number = 0;   // number of the first header
  uint16_t high_number = 0;  // number of the last header; the pack lowers it at the limit
  uint32_t header_count = 0;
  uint32_t mark_index = 0;     // (header_count div 5) * 4, a 1-based record number
  int64_t mark_position = 0;   // byte offset of record mark_index, 0 when that is below 1
  uint16_t mark_number = 0;    // number stored at mark_position
  uint16_t new_user_mark = 0;  // mark_number for a caller new to the door, else 0
};

enum class HeaderRead { ok, end, io_error };

// What noting the read mark found beyond the header.
enum class ReadMark {
  header_only,       // not addressed to the caller: the to-index was not looked at
  to_index_due,      // the caller's to-index entry is to carry the door's mark
  already_received,  // the entry already began with "* Re"
  not_synchronised,  // the entry held another name (or was missing); the message was shown
};

class MessageBase {
 public:
  MessageBase(const platform::DosPaths& paths, BaseLocation where, CallerTalk& events);
  // The current header may lie in the object's own buffers: it stays where it was made.
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  // Opens MSGHDR.BBS for reading and writing, takes the statistics and shows them locally.
  std::expected<void, BaseFailure> open_headers(bool caller_has_door_record);
  // Opens MSGTXT.BBS for reading, then MSGTOIDX.BBS for reading and writing.
  std::expected<void, BaseFailure> open_text_files();

  const BaseStatistics& statistics() const { return stats_; }
  // Used when the pack stops at the caller's limit: the last-read pointers get this number.
  void set_high_number(uint16_t n) { stats_.high_number = n; }

  // Positions the next header read at the start, at the 80% mark, or at a remembered file
  // position (a negative one is taken as the start, one inside a record as that record's start).
  void rewind() { seek(0); }
  void seek_mark() { seek(stats_.mark_position); }
  void seek(int64_t position);
  // Reads the record at the file position into the current header. At the end (fewer than 187
  // bytes left) or on an error the current header keeps its earlier contents.
  HeaderRead read_next() {
    // Inline: a scan reads every header, nearly all of them from the run held.
    const formats::Bytes record = headers_ahead_.held(next_index_);
    if (record.empty()) return read_next_run();
    take_current(record);
    return HeaderRead::ok;
  }
  // The file position: just after the last header read.
  int64_t position() const { return offset_of(next_index_); }
  // The byte offset the current header was read from.
  int64_t current_offset() const { return offset_of(current_index_); }
  // The last record read, as it lies in the file; meaningful once a read has succeeded.
  formats::HudsonHeaderView current_view() const {
    return formats::HudsonHeaderView(current_record_);
  }
  // The same decoded, on the first use after each read: a scan decodes only what it uses.
  const formats::HudsonHeader& current() const;
  bool has_current() const { return has_current_; }

  // The used bytes of the current header's text blocks, in order, valid until the next
  // read_text. A block that is not whole in MSGTXT.BBS ends the text.
  std::expected<std::string_view, platform::FileError> read_text();

  // Notes the current header as read by `caller_name`, to be written by apply_read_marks. For
  // mail to the caller its to-index entry is read now: one that holds another name (or none)
  // shows the synchronisation message at once and will not be written.
  std::expected<ReadMark, platform::FileError> note_read(std::string_view caller_name);
  // The noted marks not yet applied.
  size_t read_marks_due() const { return marks_.size(); }
  // Writes the noted marks (times_read, the received bit, the caller's to-index entries) and
  // forgets them; see read_marks.h.
  std::expected<void, platform::FileError> apply_read_marks(std::string_view caller_name);

  void close_headers() { headers_.close(); }
  void close_text() { text_.close(); }

 private:
  static int64_t offset_of(uint32_t index) {
    return int64_t{index} * int64_t{formats::kHudsonHeaderSize};
  }
  std::string host_path(std::string_view name) const;
  std::expected<void, platform::FileError> take_statistics(bool caller_has_door_record);
  // The header at `offset`, or nullopt when no whole record is there.
  std::expected<std::optional<formats::HudsonHeader>, platform::FileError> header_at(
      int64_t offset);

  // read_next past the run held: reads the run that starts at the next header.
  HeaderRead read_next_run();
  // Makes `record`, the next header, the current one. Not decoded: a scan passes most headers on
  // a test of a few fields.
  void take_current(formats::Bytes record) {
    current_record_ = record.first<formats::kHudsonHeaderSize>();
    current_decoded_ = false;
    has_current_ = true;
    current_index_ = next_index_++;
  }
  // Copies the current header out of the headers read ahead, before they change.
  void keep_current();

  const platform::DosPaths& paths_;
  BaseLocation where_;
  CallerTalk& events_;
  platform::File headers_;
  platform::File text_;
  platform::File to_index_;
  BaseStatistics stats_;
  // The current header's bytes: among the headers read ahead, or in current_raw_ once those
  // have changed (at the end of the file the current header keeps what it held).
  std::array<std::byte, formats::kHudsonHeaderSize> current_raw_{};
  formats::HudsonHeaderView::Record current_record_{current_raw_};
  mutable formats::HudsonHeader current_;  // current_record_ decoded, when current_decoded_
  mutable bool current_decoded_ = false;
  bool has_current_ = false;
  uint32_t next_index_ = 0;     // the record the next header read takes
  uint32_t current_index_ = 0;  // the record the current header was read from
  // Headers read ahead; the current header may lie in their run (see keep_current).
  RecordsAhead headers_ahead_{formats::kHudsonHeaderSize, 256};
  // Texts of messages packed one after the other mostly lie one after the other.
  RecordsAhead text_ahead_{formats::kHudsonTextBlockSize, 64};
  std::string text_out_;  // the last text read, kept to reuse its storage
  // Read when the mail to the caller is noted.
  RecordsAhead index_ahead_{formats::kHudsonToIndexSize, 256};
  ReadMarks marks_;
};

}  // namespace maildoor::bundle
