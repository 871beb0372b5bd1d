#include "maildoor/bbsdata/bbs_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace maildoor::bbsdata {
namespace {

using namespace std::string_literals;

TEST(BbsDir, BackslashAddedOnceAndTextEndsAtItsFirstNul) {
  struct Case {
    std::string stored, want;
  };
  for (const Case& c : {
           Case{"", "\\"},
           Case{"C:\\RA", "C:\\RA\\"},
           Case{"C:\\RA\\", "C:\\RA\\"},
           // A CONFIG.RA cut inside the field: the length byte promises more than is there.
           Case{"C:\\\0\0\0"s, "C:\\"},
           Case{"C:\\R\0\0"s, "C:\\R\\"},
           Case{"\0\0"s, "\\"},
       }) {
    EXPECT_EQ(build_bbs_dir(c.stored), c.want) << c.want;
  }
}

}  // namespace
}  // namespace maildoor::bbsdata
