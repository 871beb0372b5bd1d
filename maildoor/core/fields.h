// Fields of the door's per-message texts appended without printf (the pack formats several for
// every message it bundles, and printf's parsing of the format dominated the pack's time), and
// the numbers read back from such texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace maildoor {

inline constexpr size_t kNoLimit = static_cast<size_t>(-1);

// Appends `s` as printf's "%-W.Ps" does with W = `width` and P = `limit`: cut at its first NUL
// (a C string ends there), then to `limit` characters, then padded with blanks to `width`.
void append_left(std::string& out, std::string_view s, size_t width = 0, size_t limit = kNoLimit);

// Appends `v` in decimal as printf's "%Wd" (and "%Wu" for values that fit) does: blanks on the
// left up to `width`.
void append_number(std::string& out, int64_t v, size_t width = 0);

// Appends `v` as printf's "%-Wd" does: blanks on the right up to `width`.
void append_number_left(std::string& out, int64_t v, size_t width);

// The decimal number at the start of a text as the C library's atoi reads it (leading blanks,
// a sign, digits); 0 when the text does not start with a number. Saturates instead of overflowing.
long decimal_value(std::string_view text);

}  // namespace maildoor
