// Posting messages into a Hudson message base as the BBS itself does, one at a time, under the
// base's lock. The five files of the base and the tosser's export lists:
//
//   MSGINFO.BBS (406 bytes): 0 low u16, 2 high u16, 4 total active u16, 6 active per board
//               200 x u16 (board n at 6 + 2 * (n - 1))
//   MSGIDX.BBS  (3 bytes per header): 0 number u16, 2 board u8
//   MSGTOIDX.BBS, MSGHDR.BBS, MSGTXT.BBS: as formats/hudson.h lays them out
//   ECHOMAIL.BBS, NETMAIL.BBS (2 bytes per entry): the header's record number in MSGHDR.BBS, u16,
//               one entry per message for the tosser to send out; beside MSGHDR.BBS
//
// The lock: an exclusive lock on the whole of MSGHDR.BBS (which waits for, and holds off, the
// door's read marks, which lock ranges of it) and the byte at 406 of MSGINFO.BBS that other
// Hudson programs lock for a post.
//
// The order of the writes, each a whole record or run of records built in memory: the text blocks
// after the last block, the to-index and index entries at the header's record number, the header
// itself (from here on the message exists), the answered message's header with its link to the
// answer, the export list entry, then MSGINFO.BBS (the counts last). A post cut short before its
// header leaves entries past the last header, which no reader reaches; `Journal` says what the post
// was about to change, so that the next post can take the base back to before it, or complete it
// when its header was written.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "formats/hudson.h"
#include "platform/files/dos_file.h"

namespace mkomv {

inline constexpr size_t kMsgInfoSize = 406;
inline constexpr size_t kMsgIdxSize = 3;
inline constexpr uint32_t kMaxTextBlocks = 0xFF00;  // what the BBS lets MSGTXT.BBS grow to

enum class ExportList : uint8_t { none = 0, echomail = 1, netmail = 2 };

// The sizes of the base's files before a post, and the post's header record: enough to undo the
// post, or to finish it once its header is in the file.
struct Journal {
  uint32_t header_index = 0;
  uint64_t text_size = 0;
  uint64_t index_size = 0;
  uint64_t to_index_size = 0;
  uint64_t export_size = 0;
  ExportList list = ExportList::none;
  bool operator==(const Journal&) const = default;
};

struct Posted {
  uint16_t number = 0;
  uint32_t header_index = 0;
};

// Called after every write of the base's files: the tests end the process there.
using WriteHook = std::function<void()>;

class HudsonPoster {
 public:
  // Opens the base whose MSGHDR.BBS is `header_path` (MSGTXT.BBS and MSGTOIDX.BBS beside it must
  // exist; MSGIDX.BBS and MSGINFO.BBS are built from the headers when missing) and waits for its
  // lock, held until the poster goes.
  static std::expected<HudsonPoster, std::string> open(const std::string& header_path,
                                                       WriteHook hook = {});

  // What post() would change, for the journal written before it.
  std::expected<Journal, std::string> plan(ExportList list);
  // Appends the message: `h` with its number and blocks filled in here, `text` its bytes (CR
  // ending each line). A `reply_to` that names no message of the same board is cleared. Fails,
  // changing nothing, when the base has no room left.
  std::expected<Posted, std::string> post(formats::HudsonHeader h, std::string_view text,
                                          ExportList list);
  // After a post was cut short: completes it when its header is in the file, else cuts the files
  // back to the journal's sizes. True when the post had been written (its header is there).
  std::expected<bool, std::string> recover(const Journal& j);

  const std::string& dir() const { return dir_; }

 private:
  HudsonPoster() = default;
  std::expected<void, std::string> write(platform::File& f, uint64_t at,
                                         std::span<const std::byte> bytes);
  std::expected<void, std::string> add_to_info(uint16_t number, uint8_t board);
  // The header record of message `number` in `board`, from MSGIDX.BBS; nullopt when none.
  std::optional<uint32_t> find_message(uint16_t number, uint8_t board);
  // Links the answered message to its first answer, when it has none yet.
  std::expected<void, std::string> link_answer(uint32_t original, uint16_t answer);
  std::expected<platform::File*, std::string> export_file(ExportList list);
  std::expected<void, std::string> build_missing_files(bool index_missing, bool info_missing);

  std::string dir_;
  platform::File headers_, text_, to_index_, index_, info_;
  platform::File echomail_, netmail_;
  WriteHook hook_;
};

// The host path of `name` in host directory `dir`, matched without regard to case; the name as
// given when there is none.
std::string file_in(const std::string& dir, std::string_view name);

}  // namespace mkomv
