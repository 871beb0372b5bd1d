/*
 * Cuts the message file of a reply packet into replies. After the first block, each header's block
 * count says where the next header lies, so one bad count would misplace everything behind it and
 * the whole file is refused. A reply's text is split into lines first, and then the extended
 * header lines at its start replace the names from the header block. Whether the packet belongs to
 * this board is not looked at while parsing; bbsid_matches answers that separately.
 */
#include "mkomv/rep_packet.h"

#include "formats/qwk.h"
#include "maildoor/bbsdata/bbs_paths.h"

namespace mkomv {
namespace {

using maildoor::bbsdata::ascii_upper;

// Only `s` is brought to upper case, so `prefix` must be given in upper case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ascii_upper(s.substr(0, prefix.size())) == prefix;
}

// The padding goes before the split, or it would come out as a last line of blanks. Text of
// nothing but padding gives no lines, since npos + 1 is 0 and everything is erased. A line end at
// the very end adds no empty line.
std::vector<std::string> split_lines(std::span<const std::byte> text) {
  std::string all(reinterpret_cast<const char*>(text.data()), text.size());
  // The last block is padded with blanks (a few readers pad with NULs).
  all.erase(all.find_last_not_of(std::string(" \0", 2)) + 1);
  std::vector<std::string> lines;
  size_t from = 0;
  while (from <= all.size()) {
    size_t end = all.find(static_cast<char>(formats::kQwkLineEnd), from);
    if (end == std::string::npos) {
      if (from < all.size()) lines.push_back(all.substr(from));
      break;
    }
    lines.push_back(all.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// Takes the extended header lines that open the text, and the blank line after them.
void take_extended_lines(Reply& r) {
  size_t n = 0;
  for (; n < r.lines.size(); ++n) {
    const std::string& l = r.lines[n];
    if (starts_with_nocase(l, "TO: ")) {
      r.to = l.substr(4);
    } else if (starts_with_nocase(l, "FROM: ")) {
      r.from = l.substr(6);
    } else if (starts_with_nocase(l, "SUBJECT: ")) {
      r.subject = l.substr(9);
    } else {
      break;
    }
  }
  if (n == 0) return;
  // The blank line is dropped only after at least one extended line; a text that merely starts
  // with a blank line keeps it.
  if (n < r.lines.size() && r.lines[n].find_first_not_of(' ') == std::string::npos) ++n;
  r.lines.erase(r.lines.begin(), r.lines.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

std::expected<ParsedPacket, std::string> parse_message_file(std::span<const std::byte> file) {
  using formats::kQwkBlockSize;
  if (file.size() < kQwkBlockSize) return std::unexpected(std::string("no first block"));
  if (file.size() % kQwkBlockSize != 0)
    return std::unexpected("cut short: " + std::to_string(file.size()) +
                           " bytes are not whole 128-byte blocks");
  ParsedPacket p;
  p.bbsid = formats::rep_bbsid(file.first(kQwkBlockSize));
  const size_t blocks = file.size() / kQwkBlockSize;
  size_t at = 1;
  while (at < blocks) {
    auto block = file.subspan(at * kQwkBlockSize, kQwkBlockSize);
    auto h = formats::decode_qwk_header(block);
    const size_t index = p.replies.size() + 1;
    const std::string where = "reply " + std::to_string(index) + ": ";
    auto count = formats::qwk_number(h->blocks);
    // A count of at least 1 moves `at` on with every reply, so the loop must end.
    if (!count || *count < 1) return std::unexpected(where + "no block count in its header");
    // `at` is below `blocks` here, so the subtraction cannot wrap. With 5 blocks and a header at
    // 3, a count of 2 fits and 3 is refused.
    if (*count > blocks - at)
      return std::unexpected(where + "its " + std::to_string(*count) +
                             " blocks run past the end of the file");
    if (h->active != formats::kQwkActive && h->active != ' ')
      return std::unexpected(where + "its header is not a reply's header");
    Reply r;
    r.index = index;
    auto number = formats::qwk_number(h->number);
    // The number written as text wins; the other conference field serves when the text is no
    // number or is above 65535.
    r.conference = number && *number <= 0xFFFF ? static_cast<uint16_t>(*number) : h->conference;
    r.is_private = h->is_private();
    r.to = h->to;
    r.from = h->from;
    r.subject = h->subject;
    auto ref = formats::qwk_number(h->reference);
    r.reference = ref && *ref <= 0xFFFF ? static_cast<uint16_t>(*ref) : 0;
    r.date = h->date;
    r.time = h->time;
    auto whole = file.subspan(at * kQwkBlockSize, *count * kQwkBlockSize);
    r.bytes.assign(reinterpret_cast<const char*>(whole.data()), whole.size());
    r.lines = split_lines(whole.subspan(kQwkBlockSize));
    take_extended_lines(r);
    p.replies.push_back(std::move(r));
    at += *count;
  }
  return p;
}

bool bbsid_matches(std::string_view packet_id, std::string_view board_bbsid) {
  // An empty board id matches no packet, not even one whose own id is empty.
  return !board_bbsid.empty() && ascii_upper(packet_id) == ascii_upper(board_bbsid);
}

}  // namespace mkomv
