/*
 * Matches two names of equal length byte by byte, so a trailing blank makes them differ.
 */
#include "maildoor/call/call_info.h"

namespace maildoor {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Adding 32 turns 'A' (65) into 'a' (97), whatever the locale; accented letters stay unfolded.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace maildoor
