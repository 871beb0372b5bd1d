#include "formats/bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

namespace formats {
namespace {

// Appending grows the string past its inline room and past each capacity it reaches, keeping
// what it held: the new room holds exactly the bytes appended.
TEST(AppendBytes, KeepsWhatTheStringHeldAndAddsExactlyTheBytes) {
  std::string s;
  std::string want;
  for (size_t n : {0u, 3u, 20u, 1u, 255u, 0u, 255u, 40u}) {
    const std::string piece(n, static_cast<char>('a' + n % 26));
    append_bytes(s, std::as_bytes(std::span(piece)));
    want += piece;
    ASSERT_EQ(s, want) << n;
  }
  s.clear();
  const std::string bytes("\0\xFF\x80z", 4);
  append_bytes(s, std::as_bytes(std::span(bytes)));
  EXPECT_EQ(s, bytes);
}

// The first byte below the bound is found from the lowest bit set, whatever follows it: bytes of
// the same kind, bytes a borrow runs into, bytes of 0x80 and more.
TEST(BytesBelow, TheLowestBitSetMarksTheFirstByteBelowTheBound) {
  struct Case {
    char bytes[9];  // eight bytes in memory order, a short text filled with NULs
    uint8_t bound;
    int first;  // index of the first byte below the bound, -1 for none
  } cases[] = {
      {"abcdefgh", 1, -1},      {"abc\0efgh", 1, 3},           {"\0\0\0\0\0\0\0\0", 1, 0},
      {"abcdefg\0", 1, 7},      {"ab\x01\0\x01\0gh", 1, 3},    {"abcdefgh", 0x20, -1},
      {"ab\r\ncdef", 0x0E, 2},  {"\x80\x81\x1F ", 0x20, 2},    {"\x7F\xFF\x0E\x0D", 0x0E, 3},
      {"AAAAAAA\x1F", 0x20, 7}, {"\x1F\x20\x1F\x20", 0x20, 0}, {"12345678", 0x80, 0},
  };
  for (const auto& c : cases) {
    uint64_t w = 0;
    std::memcpy(&w, c.bytes, 8);
    if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
    const uint64_t found = bytes_below(w, c.bound);
    const int first = found == 0 ? -1 : std::countr_zero(found) / 8;
    EXPECT_EQ(first, c.first) << c.bytes << " below " << int{c.bound};
  }
}

}  // namespace
}  // namespace formats
