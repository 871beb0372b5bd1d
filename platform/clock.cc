#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>

#include "platform/line/line.h"

namespace platform {

uint32_t ticks_for(uint32_t seconds_of_day, uint32_t microseconds) {
  // 1573040 ticks in 86400 s; integer arithmetic keeps the last second of the day below the
  // roll-over.
  uint64_t us = static_cast<uint64_t>(seconds_of_day) * 1000000u + microseconds;
  uint64_t t = us * kTicksPerDay / (86400ull * 1000000ull);
  return static_cast<uint32_t>(t % kTicksPerDay);
}

namespace {

class SystemClock final : public Clock {
 public:
  uint32_t ticks() override {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    time_t s = tv.tv_sec;
    localtime_r(&s, &tm);
    uint32_t sod = static_cast<uint32_t>(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    if (sod >= 86400) sod = 86399;  // a leap second stays in the day
    return ticks_for(sod, static_cast<uint32_t>(tv.tv_usec));
  }
  std::tm local_now() override {
    time_t s = time(nullptr);
    std::tm tm{};
    localtime_r(&s, &tm);
    return tm;
  }
  void sleep_ms(int ms) override {
    flush_all_lines();  // the caller sees what came before the pause during it
    if (ms <= 0) return;
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace platform
