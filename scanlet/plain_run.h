// Finds how far a run of plain ASCII (0x20-0x7E) goes, eight bytes at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace scanlet {

namespace detail {

// The high bit of each byte of x that is not plain ASCII. Borrows can only carry upwards from
// a byte that is itself flagged, so the lowest bit set always marks the first such byte.
inline uint64_t not_plain(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  const uint64_t below = (x - kOnes * 0x20) & ~x;
  const uint64_t del = x ^ (kOnes * 0x7F);
  const uint64_t is_del = (del - kOnes) & ~del;
  return (x | below | is_del) & kHigh;
}

template <typename T>
size_t plain_run(const T* p, size_t n) {
  static_assert(sizeof(T) == 1);
  size_t i = 0;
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

}  // namespace scanlet
