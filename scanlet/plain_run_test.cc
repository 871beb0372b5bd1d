#include "scanlet/plain_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scanlet {
namespace {

// Every byte value at every place of a run long enough to use whole words, both before and
// after the word boundaries.
TEST(PlainRun, StopsAtTheFirstByteOutsideAscii) {
  for (int v = 0; v < 256; ++v) {
    const bool plain = v >= 0x20 && v < 0x7F;
    for (size_t at = 0; at < 40; ++at) {
      std::string s(40, 'a');
      s[at] = static_cast<char>(v);
      EXPECT_EQ(plain_run(s), plain ? s.size() : at) << "byte " << v << " at " << at;
      std::vector<std::byte> b(s.size());
      for (size_t i = 0; i < s.size(); ++i) b[i] = static_cast<std::byte>(s[i]);
      EXPECT_EQ(plain_run(std::span<const std::byte>(b)), plain ? s.size() : at);
    }
  }
}

TEST(PlainRun, EdgesOfTheRange) {
  EXPECT_EQ(plain_run(std::string_view()), 0u);
  EXPECT_EQ(plain_run(std::string_view(" ~ ~ ~ ~ ~ ~ ~ ~ ~")), 18u);
  EXPECT_EQ(plain_run(std::string_view("abcdefgh\x1f")), 8u);
  EXPECT_EQ(plain_run(std::string_view("abcdefghijklmno\x7f")), 15u);
  EXPECT_EQ(plain_run(std::string_view("abcdefg\x80hijklmno")), 7u);
}

}  // namespace
}  // namespace scanlet
