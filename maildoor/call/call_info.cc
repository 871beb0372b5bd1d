/*
 * Parses decimal text and compares names byte by byte, independent of the locale.
 */
#include "maildoor/call/call_info.h"

#include <limits>

namespace maildoor {

// Text after the digits is ignored: " -12x" gives -12, and text without digits gives 0.
long decimal_value(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Below this bound v * 10 + 9 fits a long; from there on further digits are skipped.
  constexpr long kMax = std::numeric_limits<long>::max() / 10 - 9;
  long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (v < kMax) v = v * 10 + (text[i] - '0');
  }
  return negative ? -v : v;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace maildoor
