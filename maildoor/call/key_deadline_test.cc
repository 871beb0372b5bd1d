#include <gtest/gtest.h>

#include "maildoor/call/input.h"

namespace maildoor {
namespace {

using Event = KeyDeadline::Event;

// Polls every tick from `from` to `to` (inclusive, across midnight when to < from) and returns
// the ticks at which something happened.
std::vector<std::pair<uint32_t, Event>> run(KeyDeadline& d, uint32_t from, uint32_t to) {
  std::vector<std::pair<uint32_t, Event>> seen;
  for (uint32_t t = from;; t = (t + 1) % kDayTicks) {
    Event e = d.poll(t);
    if (e != Event::None) seen.emplace_back(t, e);
    if (e == Event::TimedOut || t == to) break;
  }
  return seen;
}

TEST(KeyDeadline, WarnsOnceThenTimesOut) {
  struct Case {
    const char* what;
    uint32_t start;
    uint32_t warn_tick;
    uint32_t timeout_tick;
  } cases[] = {
      {"middle of the day", 1000, 1000 + 2187, 1000 + 3279},
      {"start of the day", 0, 2187, 3279},
      // the deadline after midnight counts from midnight's zero
      {"100 ticks before midnight", kDayTicks - 100, 2087, 3179},
      {"last tick of the day", kDayTicks - 1, 2186, 3278},
      // a deadline less than the warning after midnight warns at the first tick past zero
      {"3000 ticks before midnight", kDayTicks - 3000, 1, 279},
      // the last wait whose deadline is still in the old day: the day's last tick times out,
      // with the warning well before it (a ceiling on the mark must not zero it)
      {"last unwrapped", kDayTicks - kTimeoutTicks - 2, kDayTicks - kTimeoutTicks - 2 + 2187,
       kDayTicks - 1},
      {"two minutes before", 1568000, 1568000 + 2187, 1568000 + 3279},
  };
  for (const auto& c : cases) {
    KeyDeadline d(c.start);
    auto seen = run(d, c.start, (c.start + 4000) % kDayTicks);
    ASSERT_EQ(seen.size(), 2u) << c.what;
    EXPECT_EQ(seen[0], std::pair(c.warn_tick, Event::Warn)) << c.what;
    EXPECT_EQ(seen[1], std::pair(c.timeout_tick, Event::TimedOut)) << c.what;
  }
}

TEST(KeyDeadline, DeadlineAtMidnightTimesOutAtItsFirstTick) {
  // 3279 ticks from the start as everywhere else; the warning mark lies before midnight,
  // where a wrapped wait does not look.
  KeyDeadline d(kDayTicks - kTimeoutTicks - 1);
  auto seen = run(d, kDayTicks - kTimeoutTicks - 1, 10);
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, Event>>{{0, Event::TimedOut}}));
}

TEST(KeyDeadline, WrappedWaitIgnoresTheTicksBeforeMidnight) {
  KeyDeadline d(kDayTicks - 10);
  EXPECT_TRUE(d.wrapped());
  EXPECT_EQ(d.deadline(), kTimeoutTicks - 10);
  // ticks above the deadline that still belong to the old day are no time-out
  EXPECT_EQ(d.poll(kDayTicks - 1), Event::None);
  EXPECT_EQ(d.poll(kDayTicks - kTimeoutTicks), Event::None);
  // a poll that comes late in the new day still ends the wait
  EXPECT_EQ(d.poll(kTimeoutTicks + 500), Event::TimedOut);
}

}  // namespace
}  // namespace maildoor
