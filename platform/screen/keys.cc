/*
 * Turns a terminal's bytes into DOS keys, one byte at a time. The bytes held so far are the whole
 * parser state: none means plain input, a leading ESC means an escape sequence, any other lead
 * means a UTF-8 character. Each fed byte first lets the time gap end stale held bytes, then goes
 * to the handler for that state, and finished keys queue up until next() takes them. A byte that
 * breaks off held input is read again as plain input.
 */
#include "platform/screen/keys.h"

#include <charconv>
#include <string_view>

#include "platform/screen/cp437.h"

namespace platform {
namespace {

constexpr uint8_t kEsc = 0x1B;
// Counts the ESC and the byte after it too.
constexpr size_t kLongestSequence = 16;

struct TildeKey {
  int n;
  uint8_t scan;
};
// "CSI n ~" keys of vt220, xterm, rxvt and the Linux console.
constexpr TildeKey kTildeKeys[] = {
    {1, scan::kHome}, {7, scan::kHome}, {2, scan::kIns},  {3, scan::kDel}, {4, scan::kEnd},
    {8, scan::kEnd},  {5, scan::kPgUp}, {6, scan::kPgDn}, {11, 0x3B},      {12, 0x3C},
    {13, 0x3D},       {14, 0x3E},       {15, 0x3F},       {17, 0x40},      {18, 0x41},
    {19, 0x42},       {20, 0x43},       {21, scan::kF10},
};

uint8_t tilde_key(int n) {
  for (const auto& k : kTildeKeys)
    if (k.n == n) return k.scan;
  return 0;
}

// The scan code of a key sent as a final letter after CSI or SS3, or 0.
uint8_t letter_key(char final) {
  switch (final) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<uint8_t>(scan::kF1 + (final - 'P'));
    case 'Z':
      return 0x0F;  // Shift-Tab
    default:
      return 0;
  }
}

// Reads up to the first non-digit, so "1;5" gives 1. With no leading digits, or a number too big
// for int, n stays 0.
int first_param(std::string_view params) {
  int n = 0;
  std::from_chars(params.data(), params.data() + params.size(), n);
  return n;
}

// 0 means the byte can't start a character: ASCII, continuation bytes, C0 and C1 (overlong forms)
// and F5 up (past U+10FFFF).
int utf8_length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

void KeyDecoder::feed(uint8_t byte, int64_t now_ms) {
  // Must run before last_ms_ moves on, as the gap is measured from the previous byte: ESC at 2000
  // and '[' at 2300 are two keys.
  advance(now_ms);
  last_ms_ = now_ms;
  if (held_.empty()) {
    ground(byte);
  } else if (static_cast<uint8_t>(held_[0]) == kEsc) {
    sequence(byte);
  } else {
    utf8_byte(byte);
  }
}

void KeyDecoder::advance(int64_t now_ms) {
  if (pending() && now_ms - last_ms_ >= kSequenceGapMs) give_held_as_keys();
}

void KeyDecoder::finish() {
  if (pending()) give_held_as_keys();
}

std::optional<Key> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::ground(uint8_t byte) {
  // Only an LF directly after CR is swallowed; any other byte in between clears the flag.
  bool was_cr = after_cr_;
  after_cr_ = false;
  if (byte == kEsc) {
    held_.assign(1, static_cast<char>(byte));
  } else if (options_.utf8 && byte >= 0x80) {
    utf8_byte(byte);
  } else if (byte == '\r') {
    give(13);
    after_cr_ = true;
  } else if (byte == '\n') {
    if (!options_.lf_is_enter) {
      give(10);
    } else if (!was_cr) {
      give(13);
    }
  } else if (byte == 0x7F || byte == 0x08) {
    give(8);
  } else if (byte == 0) {
    give(0, 0x03);  // Ctrl-@, as the PC keyboard reports it
  } else {
    give(byte);
  }
}

void KeyDecoder::sequence(uint8_t byte) {
  if (held_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      held_.push_back(static_cast<char>(byte));
    } else {
      held_.clear();
      give(27);
      ground(byte);
    }
    return;
  }
  // The Linux console sends its F1..F5 as ESC [ [ A..E.
  if (held_ == "\x1b[" && byte == '[') {
    // '[' lies in the range of final bytes, so without this case it would end the sequence here.
    held_.push_back('[');
    return;
  }
  if (held_ == "\x1b[[") {
    held_.push_back(static_cast<char>(byte));
    complete_sequence();
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    held_.push_back(static_cast<char>(byte));
    // The 17th byte drops the sequence; bytes after it are read as ordinary keys.
    if (held_.size() > kLongestSequence) held_.clear();
  } else if (byte >= 0x40 && byte <= 0x7E) {
    held_.push_back(static_cast<char>(byte));
    complete_sequence();
  } else {
    held_.clear();  // a broken sequence is no key
    ground(byte);
  }
}

void KeyDecoder::complete_sequence() {
  std::string_view body(held_);
  body.remove_prefix(2);
  char final = body.back();
  std::string_view params = body.substr(0, body.size() - 1);
  uint8_t code = 0;
  if (params == "[") {
    if (final >= 'A' && final <= 'E') code = static_cast<uint8_t>(scan::kF1 + (final - 'A'));
  } else if (params.empty() || (params[0] >= '0' && params[0] <= '9') || params[0] == ';') {
    // Modifier parameters ("1;5A") are ignored: the key is the unmodified one.
    if (final == '~') {
      code = tilde_key(first_param(params));
    } else if (final >= 'P' && final <= 'S') {
      int n = first_param(params);
      if (n <= 1) code = letter_key(final);  // never a cursor position report
    } else {
      code = letter_key(final);
    }
  }
  // params is a view into held_, so this waits until the code is known.
  held_.clear();
  if (code != 0) give(0, code);
}

void KeyDecoder::utf8_byte(uint8_t byte) {
  if (held_.empty()) {
    if (utf8_length(byte) != 0) held_.assign(1, static_cast<char>(byte));
    return;  // a stray continuation byte is dropped
  }
  if ((byte & 0xC0) != 0x80) {
    held_.clear();
    ground(byte);
    return;
  }
  held_.push_back(static_cast<char>(byte));
  auto lead = static_cast<uint8_t>(held_[0]);
  int length = utf8_length(lead);
  if (static_cast<int>(held_.size()) < length) return;
  // The mask keeps the lead's payload bits: C3 A9 has length 2, so C3 & 1F = 3, then (3 << 6) |
  // 29h = E9h.
  char32_t u = lead & (0x7F >> length);
  for (size_t i = 1; i < held_.size(); ++i) u = (u << 6) | (static_cast<uint8_t>(held_[i]) & 0x3F);
  held_.clear();
  uint8_t c = unicode_to_cp437(u);
  if (c != '?' && c >= 0x80) give(c);  // characters outside the code page are no keys
}

void KeyDecoder::give_held_as_keys() {
  // Moved out first because ground() may write held_ while the old bytes are replayed.
  std::string held = std::move(held_);
  held_.clear();
  if (static_cast<uint8_t>(held[0]) != kEsc) return;  // half a UTF-8 character
  give(27);
  for (size_t i = 1; i < held.size(); ++i) ground(static_cast<uint8_t>(held[i]));
}

}  // namespace platform
