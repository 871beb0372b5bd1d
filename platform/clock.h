// The BIOS tick clock and local time.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

inline constexpr uint32_t kTicksPerDay = 1573040;  // 1800B0h: the count rolls to 0 at midnight

// Ticks since local midnight for a time of day given in seconds and microseconds.
uint32_t ticks_for(uint32_t seconds_of_day, uint32_t microseconds);

class Clock {
 public:
  virtual ~Clock() = default;
  // BIOS ticks since local midnight, 0 to kTicksPerDay - 1.
  virtual uint32_t ticks() = 0;
  // The local date and time now.
  virtual std::tm local_now() = 0;
  virtual void sleep_ms(int ms) = 0;
};

// The system clock (so libfaketime moves it in tests).
Clock& system_clock();

}  // namespace platform
