/*
 * Feeds whole strings through the filter one byte at a time and checks which bytes come back as
 * keys and how many frames were taken out. Each case gets a fresh filter, and a final flush stands
 * for the caller falling quiet, so a held tail counts among the keys.
 */
#include "maildoor/call/end_frames.h"

#include <gtest/gtest.h>

#include <string>

namespace maildoor {
namespace {

// lrzsz's ZFIN header as its receiver sends it: the LF with its high bit set.
const std::string kZfin = std::string("**\x18") + "B0800000000022d\r\x8a";

struct Filtered {
  std::string keys;
  int frames = 0;
};

Filtered run(const std::string& bytes) {
  EndFrameFilter f;
  Filtered out;
  for (char c : bytes) {
    auto fed = f.feed(static_cast<uint8_t>(c));
    // One byte can release several: the x of "**x" rules out a frame and gives back all three held
    // bytes.
    out.keys += fed.keys;
    out.frames += fed.frame ? 1 : 0;
  }
  // A lone "*" may still begin a frame, so it comes out only here.
  out.keys += f.flush();
  return out;
}

TEST(EndFrameFilter, TakesOutWholeFramesAndGivesEveryOtherByteBackInOrder) {
  struct Case {
    const char* what;
    std::string in;
    std::string keys;
    int frames;
  } cases[] = {
      {"a frame between two answers", "Y" + kZfin + "N", "YN", 1},
      {"two frames, one with a plain LF and extra pads",
       kZfin + std::string("***\x18") + "B0800000000022d\r\n", "", 2},
      {"a key of its own that only looks like a pad", "*", "*", 0},
      {"a frame broken off is keys", std::string("**\x18") + "B08xY",
       std::string("**\x18") + "B08xY", 0},
      {"another header type is no end frame", std::string("**\x18") + "B0100000000aa51\r\n",
       std::string("**\x18") + "B0100000000aa51\r\n", 0},
      {"a frame begun inside a broken one", "**x" + kZfin, "**x", 1},
      {"ordinary text", "hello *world*\r", "hello *world*\r", 0},
  };
  for (const Case& c : cases) {
    Filtered got = run(c.in);
    EXPECT_EQ(got.keys, c.keys) << c.what;
    EXPECT_EQ(got.frames, c.frames) << c.what;
  }
}

}  // namespace
}  // namespace maildoor
