#include "maildoor/bundle/bundle_writer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "formats/dates.h"
#include "maildoor/core/cformat.h"
#include "maildoor/core/fields.h"

namespace maildoor::bundle {

namespace {

constexpr std::string_view kSeparator = "=-=-=-=-=-=-=";
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kHeadWidth = 79;
constexpr size_t kLineWidth = 80;
constexpr size_t kLastBreak = 65;  // the rightmost blank a full buffer may break at
constexpr size_t kSubjectWidth = 25;
constexpr char kThreadBack = '\xAE';     // «
constexpr char kThreadForward = '\xAF';  // »
constexpr std::string_view kNewlyRead = "** New Message Read! **  ";

// printf's "%s" reads a C string: a NUL inside the text ends it.
std::string_view c_text(std::string_view s) { return s.substr(0, s.find('\0')); }

// The characters a text line's run of plain characters stops at: the line end and the bytes
// left out of the bundle.
bool ends_run(char c) { return c == '\r' || c == '\0' || c == '\n' || c == '\x8D'; }

// The first character from `from` on, before `limit`, that ends a run, or `limit`. Message texts
// are most of a bundle: eight characters are tested at a time, with one test of a word for the
// bytes below 0x0E (three of the stops and the rarer other control characters) and the bytes
// from 0x80 on (0x8D and the rarer characters of the upper half), told apart one by one.
size_t run_end(std::string_view text, size_t from, size_t limit) {
  size_t k = from;
  if constexpr (std::endian::native == std::endian::little) {
    while (k + 8 <= limit) {
      uint64_t w;
      std::memcpy(&w, text.data() + k, sizeof w);
      // The high bit of every byte from 0x80 on and of every byte below 0x0E is set; those of
      // bytes above the first byte below 0x0E may be set too (a borrow), but none below it, so
      // the lowest bit set marks the first byte of either kind.
      const uint64_t found = formats::bytes_below(w, 0x0E) | (w & formats::kHighBits);
      if (found == 0) {
        k += 8;
        continue;
      }
      k += static_cast<size_t>(std::countr_zero(found)) / 8;
      if (ends_run(text[k])) return k;
      ++k;  // another character: the run goes on
    }
  }
  while (k < limit && !ends_run(text[k])) ++k;
  return k;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool begins_with_re(std::string_view s) {
  return s.size() >= 4 && ascii_lower(s[0]) == 'r' && ascii_lower(s[1]) == 'e' && s[2] == ':' &&
         s[3] == ' ';
}

// The character at i of a header text, a blank where a damaged header's text is too short.
char at(std::string_view s, size_t i) { return i < s.size() ? s[i] : ' '; }

std::string rule_line() {
  std::string r;
  for (size_t i = 0; i < kHeadWidth; ++i) r.push_back(i % 2 == 0 ? '=' : '-');
  return r;
}

std::string banner_line(Flavour f) {
  std::string inner =
      cformat("%s v %-4.4s", flavour_row(f).name, std::string(kDoorVersion).c_str());
  size_t room = kHeadWidth - 2;
  size_t left = (room - inner.size()) / 2;
  std::string line = "=" + std::string(left, ' ') + inner;
  line.append(kHeadWidth - 1 - line.size(), ' ');
  return line + "=";
}

std::string_view reader_line(const WriterCall& c) {
  if (c.caller_is_sysop)
    return "=              >Priveledged Reader< - All Public and Private Mail             =";
  if (!c.sysop_record)
    return "=              All Your Private Mail plus Eligible 'Public' Mail              =";
  return "=              All Public and Private Mail for the SysOp to Read              =";
}

void put_thread_marks(LineBuilder& out, uint16_t reply_to, uint16_t next_reply) {
  if (reply_to != 0)
    out.put("  ").put_number(reply_to, 6).put(' ').put(kThreadBack).put("Thread");
  else if (next_reply != 0)
    out.put("          Thread");
  if (next_reply != 0) out.put(kThreadForward).put(' ').put_number(next_reply);
}

}  // namespace

void TextLines::feed(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\0' || c == '\n' || c == '\x8D') {
      ++i;
      continue;
    }
    if (c == '\r') {
      emit(std::string_view(buf_.data(), used_));
      used_ = 0;
      ++i;
      continue;
    }
    // A run of plain characters goes into the line at once, up to the line's end.
    const size_t limit = std::min(text.size(), i + (kLineWidth - used_));
    const size_t end = run_end(text, i + 1, limit);
    if (used_ == 0 && end < text.size() && text[end] == '\r' && end - i < kLineWidth) {
      // A whole line in the text goes out from there, without passing through the buffer.
      emit(text.substr(i, end - i));
      i = end + 1;
      continue;
    }
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(i),
              text.begin() + static_cast<std::ptrdiff_t>(end),
              buf_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += end - i;
    i = end;
    if (used_ < kLineWidth) continue;
    size_t p = kLastBreak;
    while (p >= 1 && buf_[p] != ' ') --p;
    if (p >= 1) {
      emit(std::string_view(buf_.data(), p));
      std::copy(buf_.begin() + static_cast<std::ptrdiff_t>(p) + 1,
                buf_.begin() + static_cast<std::ptrdiff_t>(kLineWidth), buf_.begin());
      used_ = kLineWidth - 1 - p;
    } else {
      emit(std::string_view(buf_.data(), kLineWidth));
      used_ = 0;
    }
  }
}

void TextLines::finish() {
  if (used_ > 0) emit(std::string_view(buf_.data(), used_));
  used_ = 0;
}

void TextLines::emit(std::string_view line) {
  if (!line.empty() && line[0] == '\x01') {
    std::string_view rest = line.substr(1);
    bool kept = rest.starts_with("MSGID:") || (keep_pids_ && rest.starts_with("PID: "));
    if (!kept) return;
  }
  out_.write_line(line);
}

namespace {

std::string_view without_re(std::string_view subject) {
  while (begins_with_re(subject)) subject.remove_prefix(4);
  return subject;
}

// Every month's name has three letters, so the date text has a fixed length.
static_assert(std::ranges::all_of(formats::kMonthNames,
                                  [](std::string_view name) { return name.size() == 3; }));

// date_text into `buf`, without allocating.
std::string_view date_text_in(std::array<char, 18>& buf, std::string_view post_date,
                              std::string_view post_time) {
  // The number stops at a NUL as atoi's does at a C string's end; a post date holds at most 8
  // characters, far below the point where the number saturates.
  const int month = static_cast<int>(decimal_value(post_date.substr(0, 8)));
  const std::string_view name = formats::month_name(month);
  size_t n = 0;
  for (char c : {at(post_date, 3), at(post_date, 4), ' ', name[0], name[1], name[2], ' ',
                 at(post_date, 6), at(post_date, 7), ' ', at(post_time, 0), at(post_time, 1), ':',
                 at(post_time, 3), at(post_time, 4), ':', '0', '0'})
    buf[n++] = c;
  return std::string_view(buf.data(), buf.size());
}

}  // namespace

std::string cleaned_subject(std::string_view subject) { return std::string(without_re(subject)); }

std::string date_text(std::string_view post_date, std::string_view post_time) {
  std::array<char, 18> buf;
  return std::string(date_text_in(buf, post_date, post_time));
}

std::array<std::byte, kIndexEntrySize> encode_index_entry(uint16_t number, uint16_t board,
                                                          bool to_caller, uint16_t reply_to,
                                                          uint32_t offset) {
  std::array<std::byte, kIndexEntrySize> e{};
  formats::put_u16(e, 0, number);
  formats::put_u16(e, 2, board);
  formats::put_u16(e, 4, to_caller ? 1 : 0);
  formats::put_u16(e, 6, reply_to);
  formats::put_u32(e, 8, offset);
  return e;
}

void BundleWriter::line(std::string_view text) { messages_.write_line(text); }

void BundleWriter::begin_pack() {
  summary_.selected_heading();
  write_head();
}

void BundleWriter::write_head() {
  line(rule_line());
  line(banner_line(call_.flavour));
  line(reader_line(call_));
}

std::optional<uint16_t> BundleWriter::write_message(const formats::HudsonHeader& h,
                                                    std::string_view area_tag,
                                                    unsigned scanned_count, std::string_view text) {
  begin_message(h, area_tag, scanned_count);
  message_text(text);
  return end_message();
}

void BundleWriter::begin_message(const formats::HudsonHeader& h, std::string_view area_tag,
                                 unsigned scanned_count) {
  current_number_ = h.number;
  const std::string_view subject = c_text(without_re(h.subject));
  const bool to_caller = tally_.count(h, area_tag, scanned_count, subject);
  // The names and the tag are cut at a NUL where they are put, as C strings.
  const std::string_view to = h.to_name;
  const std::string_view from = h.from_name;
  const std::string_view tag = area_tag;
  LineBuilder& t = line_;

  // The separator and the head's lines go out in one write; the index entry points at the
  // "To:" line, just after the separator.
  t.clear().put(kSeparator).put(kLineEnd);
  auto entry = encode_index_entry(h.number, h.board, to_caller, h.reply_to,
                                  static_cast<uint32_t>(messages_.position() + t.size()));
  std::array<char, kIndexEntrySize> entry_text;
  std::transform(entry.begin(), entry.end(), entry_text.begin(),
                 [](std::byte b) { return static_cast<char>(b); });
  index_.write(std::string_view(entry_text.data(), entry_text.size()));

  t.put("      To:  ").put_left(to, 25, 25).put("  Message #:  ");
  t.put_number_left(h.number, 5);
  put_thread_marks(t, h.reply_to, h.next_reply);
  t.put(kLineEnd);
  std::array<char, 18> date;
  t.put("    From:  ").put_left(from, 25, 25).put("  Submitted:  ");
  t.put_left(date_text_in(date, h.post_date, h.post_time), 20, 20).put(kLineEnd);
  bool is_private = (h.attributes & formats::kHudsonPrivate) != 0;
  t.put(" Subject:  ").put_left(subject, 25, 25).put("     Status:  ");
  t.put(is_private ? "Private" : "Public").put(kLineEnd);

  bool received = (h.attributes & formats::kHudsonReceived) != 0;
  bool newly_read = to_caller && !received;
  t.put("Received:  ");
  if (newly_read)
    t.put(kNewlyRead);
  else
    t.put_left(received ? "Yes" : "No", 25);
  t.put("      Group:  ").put_left(tag).put(" (").put_number(h.board).put(')');
  t.put(kLineEnd).put(kLineEnd);  // the line, then an empty one

  if (h.board == call_.netmail_board) {
    t.put("FROM-ADDRESS: ");
    if (h.orig_zone != call_.bbs_zone) t.put_number(h.orig_zone).put(':');
    t.put_number(h.orig_net).put('/').put_number(h.orig_node).put(kLineEnd);
  }
  if (subject.size() > kSubjectWidth) t.put("RE: ").put(subject).put(kLineEnd);
  messages_.write(t.view());
  if (newly_read) tally_.newly_read();

  text_.emplace(messages_, call_.caller_is_sysop && call_.show_pids);
}

void BundleWriter::message_text(std::string_view bytes) {
  if (text_) text_->feed(bytes);
}

std::optional<uint16_t> BundleWriter::end_message() {
  if (text_) text_->finish();
  text_.reset();
  if (tally_.allowance_reached()) return current_number_;
  return std::nullopt;
}

void BundleWriter::end_pack() {
  write_tail();
  messages_.close();
  summary_.close();
}

void BundleWriter::write_tail() { line(kSeparator); }

}  // namespace maildoor::bundle
