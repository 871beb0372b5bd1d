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
// are most of a bundle: eight characters are tested at a time, a word for the four stops at once.
size_t run_end(std::string_view text, size_t from, size_t limit) {
  size_t k = from;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    // The high bit of every zero byte is set; bits above the first zero byte may be set too,
    // but none below it, so the lowest bit set marks the first zero byte.
    auto zero_bytes = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    for (; k + 8 <= limit; k += 8) {
      uint64_t w;
      std::memcpy(&w, text.data() + k, sizeof w);
      const uint64_t stops = zero_bytes(w) | zero_bytes(w ^ (kOnes * '\r')) |
                             zero_bytes(w ^ (kOnes * '\n')) | zero_bytes(w ^ (kOnes * 0x8D));
      if (stops != 0) return k + static_cast<size_t>(std::countr_zero(stops)) / 8;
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

void append_thread_marks(std::string& out, uint16_t reply_to, uint16_t next_reply) {
  if (reply_to != 0) {
    out += "  ";
    append_number(out, reply_to, 6);
    out += ' ';
    out += kThreadBack;
    out += "Thread";
  } else if (next_reply != 0) {
    out += "          Thread";
  }
  if (next_reply != 0) {
    out += kThreadForward;
    out += ' ';
    append_number(out, next_reply);
  }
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
      emit(used_);
      used_ = 0;
      ++i;
      continue;
    }
    // A run of plain characters goes into the line at once, up to the line's end.
    const size_t limit = std::min(text.size(), i + (kLineWidth - used_));
    const size_t end = run_end(text, i + 1, limit);
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(i),
              text.begin() + static_cast<std::ptrdiff_t>(end),
              buf_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += end - i;
    i = end;
    if (used_ < kLineWidth) continue;
    size_t p = kLastBreak;
    while (p >= 1 && buf_[p] != ' ') --p;
    if (p >= 1) {
      emit(p);
      std::copy(buf_.begin() + static_cast<std::ptrdiff_t>(p) + 1,
                buf_.begin() + static_cast<std::ptrdiff_t>(kLineWidth), buf_.begin());
      used_ = kLineWidth - 1 - p;
    } else {
      emit(kLineWidth);
      used_ = 0;
    }
  }
}

void TextLines::finish() {
  if (used_ > 0) emit(used_);
  used_ = 0;
}

void TextLines::emit(size_t n) {
  const std::string_view line(buf_.data(), n);
  if (!line.empty() && line[0] == '\x01') {
    std::string_view rest = line.substr(1);
    bool kept = rest.starts_with("MSGID:") || (keep_pids_ && rest.starts_with("PID: "));
    if (!kept) return;
  }
  out_.write_line(line);
}

std::string cleaned_subject(std::string_view subject) {
  while (begins_with_re(subject)) subject.remove_prefix(4);
  return std::string(subject);
}

namespace {

// date_text into `buf`, without allocating.
std::string_view date_text_in(std::array<char, 24>& buf, std::string_view post_date,
                              std::string_view post_time) {
  // A post date holds at most 8 characters: its number is far below the point where it saturates.
  const int month = static_cast<int>(decimal_value(c_text(post_date.substr(0, 8))));
  const std::string_view name = c_text(formats::month_name(month));
  size_t n = 0;
  auto put = [&](char c) { buf[n++] = c; };
  put(at(post_date, 3));
  put(at(post_date, 4));
  put(' ');
  for (size_t k = name.size(); k < 3; ++k) put(' ');
  for (char c : name.substr(0, buf.size() - 16)) put(c);
  for (char c : {' ', at(post_date, 6), at(post_date, 7), ' ', at(post_time, 0), at(post_time, 1),
                 ':', at(post_time, 3), at(post_time, 4), ':', '0', '0'})
    put(c);
  return std::string_view(buf.data(), n);
}

}  // namespace

std::string date_text(std::string_view post_date, std::string_view post_time) {
  std::array<char, 24> buf;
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

void BundleWriter::start_scan(unsigned allowance, bool detail) {
  allowance_ = allowance;
  detail_ = detail;
  packed_count_ = 0;
  to_you_count_ = 0;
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
  ++packed_count_;
  current_number_ = h.number;
  const std::string cleaned = cleaned_subject(h.subject);
  const std::string_view subject = c_text(cleaned);
  bool to_caller = formats::names_match(std::as_bytes(std::span(h.to_name)), call_.caller_name);
  if (to_caller) ++to_you_count_;
  const std::string_view to = c_text(h.to_name);
  const std::string_view from = c_text(h.from_name);
  const std::string_view tag = c_text(area_tag);

  // The per-message texts are put together field by field into one reused string.
  std::string& t = scratch_;
  if (detail_) {
    t = "\r\nMesg ";
    append_number(t, h.number);
    t += " From: ";
    append_left(t, from, 25, 25);
    t += " Subject: ";
    append_left(t, subject, 0, 25);
    send_(t);
  } else if (packed_count_ % 5 == 0 || to_caller) {
    t = "\r ";
    append_number(t, static_cast<int>(scanned_count), 5);
    t += "     ";
    append_number(t, static_cast<int>(packed_count_), 3);
    t += "     ";
    append_number(t, static_cast<int>(to_you_count_), 3);
    send_(t);
  }

  summary_.selected_line(h.number, tag, from, subject);

  line(kSeparator);
  auto entry = encode_index_entry(h.number, h.board, to_caller, h.reply_to,
                                  static_cast<uint32_t>(messages_.position()));
  std::array<char, kIndexEntrySize> entry_text;
  std::transform(entry.begin(), entry.end(), entry_text.begin(),
                 [](std::byte b) { return static_cast<char>(b); });
  index_.write(std::string_view(entry_text.data(), entry_text.size()));

  t = "      To:  ";
  append_left(t, to, 25, 25);
  t += "  Message #:  ";
  append_number_left(t, h.number, 5);
  append_thread_marks(t, h.reply_to, h.next_reply);
  line(scratch_);
  t = "    From:  ";
  append_left(t, from, 25, 25);
  t += "  Submitted:  ";
  std::array<char, 24> date;
  append_left(t, date_text_in(date, h.post_date, h.post_time), 20, 20);
  line(scratch_);
  bool is_private = (h.attributes & formats::kHudsonPrivate) != 0;
  t = " Subject:  ";
  append_left(t, subject, 25, 25);
  t += "     Status:  ";
  t += is_private ? "Private" : "Public";
  line(scratch_);

  bool received = (h.attributes & formats::kHudsonReceived) != 0;
  bool newly_read = to_caller && !received;
  t = "Received:  ";
  if (newly_read)
    t += kNewlyRead;
  else
    append_left(t, received ? "Yes" : "No", 25, 25);
  t += "      Group:  ";
  append_left(t, tag);
  t += " (";
  append_number(t, h.board);
  t += ")\r\n\r\n";
  messages_.write(t);
  if (newly_read) send_(call_.ansi ? "\x1b[5m!\x1b[0;1;33m" : "!");

  if (h.board == call_.netmail_board) {
    t = "FROM-ADDRESS: ";
    if (h.orig_zone != call_.bbs_zone) {
      append_number(t, h.orig_zone);
      t += ':';
    }
    append_number(t, h.orig_net);
    t += '/';
    append_number(t, h.orig_node);
    line(scratch_);
  }
  if (subject.size() > kSubjectWidth) {
    t = "RE: ";
    t += subject;
    line(scratch_);
  }

  text_.emplace(messages_, call_.caller_is_sysop && call_.show_pids);
}

void BundleWriter::message_text(std::string_view bytes) {
  if (text_) text_->feed(bytes);
}

std::optional<uint16_t> BundleWriter::end_message() {
  if (text_) text_->finish();
  text_.reset();
  if (packed_count_ == allowance_) return current_number_;
  return std::nullopt;
}

void BundleWriter::end_pack() {
  write_tail();
  messages_.close();
  summary_.close();
}

void BundleWriter::write_tail() { line(kSeparator); }

}  // namespace maildoor::bundle
