#include "maildoor/core/fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "formats/bytes.h"

namespace maildoor {

namespace {

// True when one of the eight bytes of `w` is NUL.
bool has_nul(uint64_t w) { return formats::bytes_below(w, 1) != 0; }

// Copies the bytes of `s` before its first NUL, at most `n`, to `to` and gives their count. The
// names and subjects of every packed message pass here: eight bytes are moved at a time.
size_t copy_c_text(char* to, const char* s, size_t n) {
  size_t k = 0;
  for (uint64_t w; k + 8 <= n; k += 8) {
    std::memcpy(&w, s + k, sizeof w);
    if (has_nul(w)) break;
    std::memcpy(to + k, &w, sizeof w);
  }
  // Unless a NUL stopped the words, fewer than eight bytes are left: of a text of eight or more,
  // the last eight go at once, over bytes already moved.
  if (k < n && k + 8 > n && n >= 8) {
    uint64_t last;
    std::memcpy(&last, s + n - 8, sizeof last);
    if (!has_nul(last)) {
      std::memcpy(to + n - 8, &last, sizeof last);
      return n;
    }
  }
  for (; k < n && s[k] != '\0'; ++k) to[k] = s[k];
  return k;
}

// The characters of `v` in decimal: a minus sign for a negative value, then the digits.
size_t decimal_length(int64_t v) {
  const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  size_t digits = 1;
  // 10^19 is the largest power of ten an uint64_t holds.
  for (uint64_t power = 10; digits < 20 && magnitude >= power; power *= 10) ++digits;
  return (v < 0 ? 1 : 0) + digits;
}

}  // namespace

LineBuilder& LineBuilder::put_cut(std::string_view s) { return put(s.substr(0, room())); }

void LineBuilder::pad_to(size_t column) { used_ = std::max(used_, std::min(column, kCapacity)); }

LineBuilder& LineBuilder::put_left(std::string_view s, size_t width, size_t limit) {
  const size_t start = used_;
  const size_t n = std::min({s.size(), limit, room()});
  used_ += copy_c_text(buf_.data() + used_, s.data(), n);
  pad_to(start + width);
  return *this;
}

LineBuilder& LineBuilder::put_number(int64_t v, size_t width) {
  if (width > 0) {
    const size_t length = decimal_length(v);
    if (length < width) pad_to(used_ + width - length);
  }
  return put_decimal(v);
}

LineBuilder& LineBuilder::put_number_left(int64_t v, size_t width) {
  const size_t start = used_;
  put_decimal(v);
  pad_to(start + width);
  return *this;
}

LineBuilder& LineBuilder::put_decimal(int64_t v) {
  // Straight into the line: the numbers of every packed message pass here.
  const auto in_line = std::to_chars(buf_.data() + used_, buf_.data() + kCapacity, v);
  if (in_line.ec == std::errc{}) {
    used_ = static_cast<size_t>(in_line.ptr - buf_.data());
    return *this;
  }
  // Too long for the room left: cut as any text is, which fills all of that room.
  std::array<char, 20> digits;  // INT64_MIN has 19 digits and its sign
  const auto whole = std::to_chars(digits.data(), digits.data() + digits.size(), v);
  return put_cut(std::string_view(digits.data(), whole.ptr));
}

long decimal_value(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr long kMax = std::numeric_limits<long>::max() / 10 - 9;
  long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (v < kMax) v = v * 10 + (text[i] - '0');
  }
  return negative ? -v : v;
}

}  // namespace maildoor
