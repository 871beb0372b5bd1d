/*
 * Appends messages to a Hudson message base and repairs an append that was cut short. open takes
 * the locks and rebuilds a missing index or information file; plan then notes the file sizes in a
 * Journal before post writes. post puts the text and both index entries in ahead of the header,
 * and the answer link, export entry and counts after it. recover relies on that order: with a
 * whole header it finishes the post, without one it cuts the files back. A change to the order of
 * writes in post therefore needs the same change in recover.
 */
#include "mkomv/hudson_poster.h"

#include <algorithm>
#include <array>
#include <vector>

#include "formats/bytes.h"
#include "platform/files/dos_paths.h"

namespace mkomv {
namespace {

using formats::kHudsonHeaderSize;
using formats::kHudsonTextBlockSize;
using formats::kHudsonToIndexSize;

// For files that must be there already: the headers hold enough to rebuild the index and the
// counts, but not the message texts.
std::expected<platform::File, std::string> open_existing(const std::string& dir,
                                                         std::string_view name) {
  auto f = platform::File::open_update(file_in(dir, name));
  if (!f) return std::unexpected(std::string(name) + " cannot be opened for update");
  return std::move(*f);
}

// Sets `created` only when the file was not found; another error, such as refused access, is
// returned and never leads to a new file.
std::expected<platform::File, std::string> open_or_create(const std::string& dir,
                                                          std::string_view name, bool& created) {
  const std::string path = file_in(dir, name);
  created = false;
  auto f = platform::File::open_update(path);
  if (!f && f.error() == platform::FileError::NotFound) {
    created = true;
    f = platform::File::open_or_create(path);
  }
  if (!f) return std::unexpected(std::string(name) + " cannot be opened for update");
  return std::move(*f);
}

uint64_t size_of(platform::File& f) { return f.size().value_or(0); }

// The number stands at offset 0 and the board at offset 2. 0xFFFF in place of the number marks a
// deleted message, one reason why post must never give that number out.
std::array<std::byte, kMsgIdxSize> index_entry(uint16_t number, uint8_t board) {
  std::array<std::byte, kMsgIdxSize> e{};
  formats::put_u16(e, 0, number);
  formats::put_u8(e, 2, board);
  return e;
}

// An entry of an export list: the header's position in 16 bits. It fits because post refuses
// positions from 0xFFFF on.
std::array<std::byte, 2> word(uint32_t v) {
  std::array<std::byte, 2> b{};
  formats::put_u16(b, 0, static_cast<uint16_t>(v));
  return b;
}

}  // namespace

// Prefers the host name of a file that is already there, so that no second file is made beside it.
// Otherwise the path is built from the name as given and need not exist.
std::string file_in(const std::string& dir, std::string_view name) {
  auto found = platform::dos_search(dir, name);
  if (!found.empty()) return found.front().host_path;
  return dir + "/" + std::string(name);
}

std::expected<HudsonPoster, std::string> HudsonPoster::open(const std::string& header_path,
                                                            WriteHook hook) {
  HudsonPoster p;
  p.hook_ = std::move(hook);
  const size_t slash = header_path.rfind('/');
  p.dir_ = slash == std::string::npos ? "." : header_path.substr(0, slash);
  auto headers = platform::File::open_update(header_path);
  if (!headers) return std::unexpected(std::string("MSGHDR.BBS cannot be opened for update"));
  p.headers_ = std::move(*headers);
  // Locked before the other files are opened, so that the sizes and numbers read from here on hold
  // against other programs that respect the lock.
  if (!p.headers_.lock_exclusive())
    return std::unexpected(std::string("MSGHDR.BBS cannot be locked"));
  auto text = open_existing(p.dir_, "MSGTXT.BBS");
  if (!text) return std::unexpected(text.error());
  p.text_ = std::move(*text);
  auto to_index = open_existing(p.dir_, "MSGTOIDX.BBS");
  if (!to_index) return std::unexpected(to_index.error());
  p.to_index_ = std::move(*to_index);
  bool index_missing = false, info_missing = false;
  auto index = open_or_create(p.dir_, "MSGIDX.BBS", index_missing);
  if (!index) return std::unexpected(index.error());
  p.index_ = std::move(*index);
  auto info = open_or_create(p.dir_, "MSGINFO.BBS", info_missing);
  if (!info) return std::unexpected(info.error());
  p.info_ = std::move(*info);
  // Locks the single byte just past the information record, so the lock does not cover the data
  // that is read and written.
  if (!p.info_.lock_range(kMsgInfoSize, 1))
    return std::unexpected(std::string("MSGINFO.BBS cannot be locked"));
  // A base without its index or information file (one a test or a conversion left) gets them
  // from its headers, so that the counts below start from the truth.
  index_missing = index_missing || size_of(p.index_) == 0;
  // A file shorter than the full record is treated like a missing one and written anew from the
  // headers.
  info_missing = info_missing || size_of(p.info_) < kMsgInfoSize;
  if (auto built = p.build_missing_files(index_missing, info_missing); !built)
    return std::unexpected(built.error());
  return p;
}

// Builds the index and the counts in one pass over the headers, then writes only what is missing;
// a file that was there is not touched.
std::expected<void, std::string> HudsonPoster::build_missing_files(bool index_missing,
                                                                   bool info_missing) {
  if (!index_missing && !info_missing) return {};
  // The division drops an incomplete record at the end of the file.
  const uint64_t count = size_of(headers_) / kHudsonHeaderSize;
  std::vector<std::byte> all(count * kHudsonHeaderSize);
  if (count > 0) {
    auto got = headers_.read_at(0, all);
    if (!got || *got < all.size()) return std::unexpected(std::string("MSGHDR.BBS cannot be read"));
  }
  std::vector<std::byte> index;
  std::array<std::byte, kMsgInfoSize> info{};
  uint32_t active = 0;
  for (uint64_t i = 0; i < count; ++i) {
    formats::HudsonHeaderView h(std::span<const std::byte, kHudsonHeaderSize>(
        all.data() + i * kHudsonHeaderSize, kHudsonHeaderSize));
    // A deleted message keeps its place in the index, so that entry i always belongs to header i.
    // find_message depends on this when it returns a position.
    auto e = index_entry(h.deleted() ? 0xFFFF : h.number(), h.board());
    index.insert(index.end(), e.begin(), e.end());
    if (h.deleted()) continue;
    // Offset 0 takes the number of the first active header in file order, offset 2 the highest
    // number of all active ones.
    if (active == 0) formats::put_u16(info, 0, h.number());
    formats::put_u16(info, 2, std::max(formats::get_u16(info, 2), h.number()));
    ++active;
    // The counts per board start at offset 6, two bytes each: board 1 at 6, board 3 at 10, board
    // 200 at 404. A board outside 1 to 200 would fall outside that table, so it counts only in the
    // total.
    if (h.board() >= 1 && h.board() <= 200) {
      const size_t at = 6 + 2 * (h.board() - 1u);
      formats::put_u16(info, at, static_cast<uint16_t>(formats::get_u16(info, at) + 1));
    }
  }
  formats::put_u16(info, 4, static_cast<uint16_t>(active));
  if (index_missing && !index.empty())
    if (auto w = write(index_, 0, index); !w) return w;
  if (info_missing)
    if (auto w = write(info_, 0, info); !w) return w;
  return {};
}

// The hook runs after the attempt whether or not it worked, before a failure is returned. As post
// makes its writes through here, the hook is called between any two of them.
std::expected<void, std::string> HudsonPoster::write(platform::File& f, uint64_t at,
                                                     std::span<const std::byte> bytes) {
  auto w = f.write_at(at, bytes);
  if (hook_) hook_();
  if (!w) return std::unexpected(std::string("a write to the base failed"));
  return {};
}

// Opens the list on first use, creating it if need be, and keeps it open. The pointer returned is
// to a member, so it is good only while this object stays where it is.
std::expected<platform::File*, std::string> HudsonPoster::export_file(ExportList list) {
  platform::File& f = list == ExportList::echomail ? echomail_ : netmail_;
  if (!f.is_open()) {
    const char* name = list == ExportList::echomail ? "ECHOMAIL.BBS" : "NETMAIL.BBS";
    auto opened = platform::File::open_or_create(file_in(dir_, name));
    if (!opened) return std::unexpected(std::string(name) + " cannot be opened for update");
    f = std::move(*opened);
  }
  return &f;
}

// Must be called before post and with the same list, since recover takes these sizes as the state
// to return to. header_index counts the whole headers, which is also the position the new message
// will get.
std::expected<Journal, std::string> HudsonPoster::plan(ExportList list) {
  Journal j;
  j.header_index = static_cast<uint32_t>(size_of(headers_) / kHudsonHeaderSize);
  j.text_size = size_of(text_);
  j.index_size = size_of(index_);
  j.to_index_size = size_of(to_index_);
  j.list = list;
  if (list != ExportList::none) {
    auto f = export_file(list);
    if (!f) return std::unexpected(f.error());
    j.export_size = size_of(**f);
  }
  return j;
}

// Adds one message to the record: first number at offset 0, highest at 2, total at 4, then the
// boards. On an empty base number 1 becomes both first and highest. It adds each time it is
// called, so a message must be passed only once.
std::expected<void, std::string> HudsonPoster::add_to_info(uint16_t number, uint8_t board) {
  std::array<std::byte, kMsgInfoSize> info{};
  auto got = info_.read_at(0, info);
  if (!got) return std::unexpected(std::string("MSGINFO.BBS cannot be read"));
  const uint16_t total = formats::get_u16(info, 4);
  if (total == 0 || formats::get_u16(info, 0) == 0) formats::put_u16(info, 0, number);
  formats::put_u16(info, 2, std::max(formats::get_u16(info, 2), number));
  formats::put_u16(info, 4, static_cast<uint16_t>(total + 1));
  if (board >= 1 && board <= 200) {
    const size_t at = 6 + 2 * (board - 1u);
    formats::put_u16(info, at, static_cast<uint16_t>(formats::get_u16(info, at) + 1));
  }
  return write(info_, 0, info);
}

// Looks for the number on the given board only and returns the entry's position, which is the
// position of the header too. Nothing is returned both when there is no match and when the index
// cannot be read.
std::optional<uint32_t> HudsonPoster::find_message(uint16_t number, uint8_t board) {
  std::vector<std::byte> idx(size_of(index_) / kMsgIdxSize * kMsgIdxSize);
  auto got = index_.read_at(0, idx);
  if (!got) return std::nullopt;
  for (size_t i = 0; i + kMsgIdxSize <= *got; i += kMsgIdxSize)
    if (formats::get_u16(idx, i) == number && formats::get_u8(idx, i + 2) == board)
      return static_cast<uint32_t>(i / kMsgIdxSize);
  return std::nullopt;
}

std::expected<void, std::string> HudsonPoster::link_answer(uint32_t original, uint16_t answer) {
  std::array<std::byte, kHudsonHeaderSize> rec{};
  auto got = headers_.read_at(uint64_t{original} * kHudsonHeaderSize, rec);
  if (!got || *got < rec.size()) return std::unexpected(std::string("MSGHDR.BBS cannot be read"));
  // Keeping the first answer also makes a second call harmless, so recover can repeat the link
  // without knowing whether post had made it.
  if (formats::get_u16(rec, 4) != 0) return {};  // it has its first answer already
  formats::put_u16(rec, 4, answer);
  return write(headers_, uint64_t{original} * kHudsonHeaderSize, rec);
}

std::expected<Posted, std::string> HudsonPoster::post(formats::HudsonHeader h,
                                                      std::string_view text, ExportList list) {
  // All checks for room and numbers come before the first write, so a refused message leaves the
  // base as it was.
  const uint64_t header_bytes = size_of(headers_);
  const uint32_t header_index = static_cast<uint32_t>(header_bytes / kHudsonHeaderSize);
  // The next number: past the last header and past what MSGINFO.BBS has handed out.
  uint16_t last = 0;
  if (header_index > 0) {
    std::array<std::byte, kHudsonHeaderSize> rec{};
    if (!headers_.read_at(uint64_t{header_index - 1} * kHudsonHeaderSize, rec))
      return std::unexpected(std::string("MSGHDR.BBS cannot be read"));
    last = formats::get_u16(rec, 0);
  }
  std::array<std::byte, kMsgInfoSize> info{};
  if (!info_.read_at(0, info)) return std::unexpected(std::string("MSGINFO.BBS cannot be read"));
  // Either source may be ahead: with 120 in the last header and 125 in MSGINFO.BBS the new number
  // is 126. The sum is made in 32 bits so that it cannot wrap to 0, and the highest number given
  // out is 65534.
  const uint32_t number = std::max<uint32_t>(last, formats::get_u16(info, 2)) + 1;
  if (number >= 0xFFFF || header_index >= 0xFFFF)
    return std::unexpected(std::string("the base has no message number left"));
  // Rounds up to a block boundary: after two full blocks and 10 stray bytes the text starts at
  // block 3, leaving the strays alone.
  const uint64_t first_block = (size_of(text_) + kHudsonTextBlockSize - 1) / kHudsonTextBlockSize;
  const std::vector<std::byte> blocks = formats::encode_text_blocks(text);
  const uint64_t block_count = blocks.size() / kHudsonTextBlockSize;
  if (first_block + block_count > kMaxTextBlocks)
    return std::unexpected(std::string("MSGTXT.BBS has no room left"));

  h.number = static_cast<uint16_t>(number);
  std::optional<uint32_t> original;
  if (h.reply_to != 0) original = find_message(h.reply_to, h.board);
  // A reply whose original is not on this board is posted as a message of its own, instead of
  // pointing to a number that is not there.
  if (!original) h.reply_to = 0;
  h.start_block = static_cast<uint16_t>(first_block);
  h.block_count = static_cast<uint16_t>(block_count);
  formats::HudsonToIndexEntry to;
  to.name = h.to_name;
  // Encoded only now that number, reply link and blocks are final; a later change to h would not
  // reach the file.
  const auto header = formats::encode(h);
  const auto entry = formats::encode(to);
  const auto idx = index_entry(h.number, h.board);

  // Text first and header last among these four writes: a whole header is what tells recover that
  // the text and both index entries are in.
  if (!blocks.empty())
    if (auto w = write(text_, first_block * kHudsonTextBlockSize, blocks); !w)
      return std::unexpected(w.error());
  // Placed by the header's position and not at the end of the file, which keeps the three record
  // files in step.
  if (auto w = write(to_index_, uint64_t{header_index} * kHudsonToIndexSize, entry); !w)
    return std::unexpected(w.error());
  if (auto w = write(index_, uint64_t{header_index} * kMsgIdxSize, idx); !w)
    return std::unexpected(w.error());
  if (auto w = write(headers_, uint64_t{header_index} * kHudsonHeaderSize, header); !w)
    return std::unexpected(w.error());
  // Only after the header is written, so the original never points to an answer that does not
  // exist.
  if (original)
    if (auto w = link_answer(*original, h.number); !w) return std::unexpected(w.error());
  if (list != ExportList::none) {
    auto f = export_file(list);
    if (!f) return std::unexpected(f.error());
    // Rounds down to whole entries: a list of 7 bytes gets its new entry at 6, over the stray
    // byte.
    const uint64_t end = size_of(**f) / 2 * 2;
    if (auto w = write(**f, end, word(header_index)); !w) return std::unexpected(w.error());
  }
  // The counts come last; recover reads the highest number there to tell whether this step was
  // reached.
  if (auto w = add_to_info(h.number, h.board); !w) return std::unexpected(w.error());
  return Posted{h.number, header_index};
}

// Expects the Journal that plan made just before the interrupted post. True means the message is
// in the base and its missing steps were made good, false that the base was put back and the
// message is not in it.
std::expected<bool, std::string> HudsonPoster::recover(const Journal& j) {
  const uint64_t header_bytes = size_of(headers_);
  // The size the file has once the new header is complete: for position 10 that is 11 records. A
  // header written only in part falls short of it and is cut away below.
  const uint64_t whole = uint64_t{j.header_index + 1} * kHudsonHeaderSize;
  if (header_bytes >= whole) {
    // The header is in: what may be missing is the export entry and the counts.
    std::array<std::byte, kHudsonHeaderSize> rec{};
    if (!headers_.read_at(uint64_t{j.header_index} * kHudsonHeaderSize, rec))
      return std::unexpected(std::string("MSGHDR.BBS cannot be read"));
    formats::HudsonHeaderView h(rec);
    // Offset 2 holds the number replied to, which post had set to 0 if the original was not found.
    if (const uint16_t reply_to = formats::get_u16(rec, 2); reply_to != 0)
      if (auto original = find_message(reply_to, h.board()))
        if (auto w = link_answer(*original, h.number()); !w) return std::unexpected(w.error());
    if (j.list != ExportList::none) {
      auto f = export_file(j.list);
      if (!f) return std::unexpected(f.error());
      // An entry is two bytes, so a list that was 100 bytes long holds the new one when it has
      // reached 102. A shorter list gets the entry at its old end, which also overwrites half an
      // entry.
      if (size_of(**f) < j.export_size + 2)
        if (auto w = write(**f, j.export_size, word(j.header_index)); !w)
          return std::unexpected(w.error());
    }
    std::array<std::byte, kMsgInfoSize> info{};
    if (!info_.read_at(0, info)) return std::unexpected(std::string("MSGINFO.BBS cannot be read"));
    // post always picks a number above the highest one recorded, so a lower value here means the
    // counts were not updated. Without this test a finished post would be counted twice.
    if (formats::get_u16(info, 2) < h.number())
      if (auto w = add_to_info(h.number(), h.board()); !w) return std::unexpected(w.error());
    return true;
  }
  // The header never made it: every file goes back to its size before the post.
  struct Cut {
    platform::File* file;
    uint64_t size;
  };
  // The header file's old size follows from the new message's position; the others were noted by
  // plan. The loop only ever shortens, so a file the post had not reached stays as it is.
  std::vector<Cut> cuts{{&headers_, uint64_t{j.header_index} * kHudsonHeaderSize},
                        {&text_, j.text_size},
                        {&index_, j.index_size},
                        {&to_index_, j.to_index_size}};
  for (const Cut& c : cuts)
    if (size_of(*c.file) > c.size && !c.file->truncate(c.size))
      return std::unexpected(std::string("the base cannot be cut back"));
  if (j.list != ExportList::none) {
    auto f = export_file(j.list);
    if (!f) return std::unexpected(f.error());
    if (size_of(**f) > j.export_size && !(*f)->truncate(j.export_size))
      return std::unexpected(std::string("the export list cannot be cut back"));
  }
  return false;
}

}  // namespace mkomv
