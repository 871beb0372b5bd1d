// Finds how far a run of plain ASCII (0x20-0x7E) goes, sixteen or eight bytes at a time.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "formats/bytes.h"

namespace scanlet {

namespace detail {

// The high bit of each byte of x that is not plain ASCII. Borrows can only carry upwards from
// a byte that is itself flagged, so the lowest bit set always marks the first such byte.
inline uint64_t not_plain(uint64_t x) {
  using formats::bytes_below, formats::kEachByte, formats::kHighBits;
  return (x & kHighBits) | bytes_below(x, 0x20) | bytes_below(x ^ (kEachByte * 0x7F), 1);
}

template <typename T>
size_t plain_run(const T* p, size_t n) {
  static_assert(sizeof(T) == 1);
  size_t i = 0;
#if defined(__SSE2__)
  // As signed bytes, plain ones are those above 0x1F and below 0x7F (0x80-0xFF are negative).
  const __m128i above = _mm_set1_epi8(0x1F);
  const __m128i below = _mm_set1_epi8(0x7F);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(x, above), _mm_cmplt_epi8(x, below));
    const unsigned bad = ~static_cast<unsigned>(_mm_movemask_epi8(ok)) & 0xFFFFu;
    if (bad != 0) return i + static_cast<size_t>(std::countr_zero(bad));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, p + i, 8);
    if constexpr (std::endian::native == std::endian::big) x = std::byteswap(x);
    if (const uint64_t bad = not_plain(x); bad != 0)
      return i + static_cast<size_t>(std::countr_zero(bad)) / 8;
  }
  for (; i < n; ++i) {
    uint8_t c;
    std::memcpy(&c, p + i, 1);
    if (c < 0x20 || c >= 0x7F) break;
  }
  return i;
}

}  // namespace detail

// The number of leading bytes that are plain ASCII, shown as they are everywhere.
inline size_t plain_run(std::string_view s) { return detail::plain_run(s.data(), s.size()); }
inline size_t plain_run(std::span<const std::byte> s) {
  return detail::plain_run(s.data(), s.size());
}

// Bytes of a file as the characters they hold, without a copy.
inline std::string_view as_chars(std::span<const std::byte> s) {
  return std::string_view(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace scanlet
