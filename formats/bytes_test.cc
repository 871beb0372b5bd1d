#include "formats/bytes.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace formats
