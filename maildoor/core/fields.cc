#include "maildoor/core/fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

namespace maildoor {

namespace {

std::string_view decimal(std::array<char, 24>& buf, int64_t v) {
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return std::string_view(buf.data(), static_cast<size_t>(r.ptr - buf.data()));
}

// Copies the bytes of `s` before its first NUL, at most `n`, to `to` and gives their count. The
// names and subjects of every packed message pass here: eight bytes are moved at a time.
size_t copy_c_text(char* to, const char* s, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t w;
    std::memcpy(&w, s + k, sizeof w);
    if (((w - kOnes) & ~w & kHighs) != 0) break;  // a NUL among the eight
    std::memcpy(to + k, &w, sizeof w);
  }
  for (; k < n && s[k] != '\0'; ++k) to[k] = s[k];
  return k;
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
  std::array<char, 24> buf;
  const std::string_view d = decimal(buf, v);
  if (d.size() < width) pad_to(used_ + width - d.size());
  return put(d);
}

LineBuilder& LineBuilder::put_number_left(int64_t v, size_t width) {
  std::array<char, 24> buf;
  const size_t start = used_;
  put(decimal(buf, v));
  pad_to(start + width);
  return *this;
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
