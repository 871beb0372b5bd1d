#include "maildoor/bundle/text_format.h"

#include <gtest/gtest.h>

#include <string>

#include "maildoor/console/output.h"

namespace maildoor::bundle {
namespace {

// Texts on both sides of the length that is formatted on the stack come out whole.
TEST(Format, TextsOfEveryLengthComeOutWhole) {
  for (size_t length :
       {size_t{0}, size_t{1}, size_t{254}, size_t{255}, size_t{256}, size_t{257}, size_t{1000}}) {
    const std::string text(length, 'q');
    EXPECT_EQ(fmt("<%s>", text.c_str()), "<" + text + ">") << length;
    EXPECT_EQ(maildoor::cformat("<%s>", text.c_str()), "<" + text + ">") << length;
  }
  EXPECT_EQ(fmt("%-5.3s|%05d", "abcdef", 42), "abc  |00042");
  EXPECT_EQ(fmt("%s", ""), "");
}

}  // namespace
}  // namespace maildoor::bundle
