#include "platform/clock.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Ticks, CountFromMidnightAndRollOver) {
  struct Case {
    uint32_t seconds, micros, ticks;
  } cases[] = {
      {0, 0, 0},
      {1, 0, 18},  // about 18.2 a second
      {10, 0, 182},
      {3600, 0, 65543},          // one hour
      {43200, 0, 786520},        // noon: half the day
      {86399, 999999, 1573039},  // the last tick of the day, never the roll-over value
  };
  for (const auto& c : cases) EXPECT_EQ(ticks_for(c.seconds, c.micros), c.ticks) << c.seconds;
}

TEST(Ticks, SystemClockStaysInTheDay) {
  uint32_t t = system_clock().ticks();
  EXPECT_LT(t, kTicksPerDay);
}

}  // namespace
}  // namespace platform
