#include "maildoor/core/fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace maildoor {

namespace {

std::string_view decimal(std::array<char, 24>& buf, int64_t v) {
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return std::string_view(buf.data(), static_cast<size_t>(r.ptr - buf.data()));
}

}  // namespace

void append_left(std::string& out, std::string_view s, size_t width, size_t limit) {
  s = s.substr(0, std::min(s.find('\0'), limit));
  out.append(s);
  if (s.size() < width) out.append(width - s.size(), ' ');
}

void append_number(std::string& out, int64_t v, size_t width) {
  std::array<char, 24> buf;
  const std::string_view d = decimal(buf, v);
  if (d.size() < width) out.append(width - d.size(), ' ');
  out.append(d);
}

void append_number_left(std::string& out, int64_t v, size_t width) {
  std::array<char, 24> buf;
  append_left(out, decimal(buf, v), width);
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
