// Building record bytes in the format tests: filler, length-prefixed strings, bytes at offsets.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats::testing {

// `n` bytes of filler, seed + i * step, so that every field read from it has a telling value.
inline std::vector<std::byte> filled(size_t n, uint8_t seed, uint8_t step) {
  std::vector<std::byte> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::byte(static_cast<uint8_t>(seed + i * step));
  return v;
}

// A length-prefixed string as the BBS stores it.
inline std::string pstr(std::string_view s) { return static_cast<char>(s.size()) + std::string(s); }

// Puts the bytes of `s` at `off`.
inline void poke(std::vector<std::byte>& v, size_t off, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) v[off + i] = std::byte(static_cast<uint8_t>(s[i]));
}

template <size_t N>
bool same(const std::array<std::byte, N>& a, const std::vector<std::byte>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The offsets at which an encoded record differs from the bytes it was decoded from.
template <size_t N>
std::vector<size_t> differing(const std::array<std::byte, N>& a, const std::vector<std::byte>& b) {
  std::vector<size_t> offs;
  for (size_t i = 0; i < N; ++i)
    if (a[i] != b[i]) offs.push_back(i);
  return offs;
}

}  // namespace formats::testing
