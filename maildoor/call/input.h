// Keys from the caller and the local keyboard, the inactivity time-out and the carrier watch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "maildoor/call/end_call.h"

namespace maildoor {

struct Caller;

inline constexpr uint32_t kTimeoutTicks = 3278;  // about 180 seconds without a key
inline constexpr uint32_t kWarningTicks = 1092;  // the bells come this long before the time-out
inline constexpr uint32_t kDayTicks = 1573040;   // the tick count returns to 0 at midnight

// The deadline of one key wait on the BIOS tick count, midnight included.
class KeyDeadline {
 public:
  enum class Event { None, Warn, TimedOut };
  explicit KeyDeadline(uint32_t now);
  // What a poll at `now` brings; Warn comes at most once.
  Event poll(uint32_t now);
  // The last tick that is not yet a time-out (-1: none in the new day) and the last without
  // the warning.
  int64_t deadline() const { return deadline_; }
  int64_t warn_at() const { return warn_; }
  bool wrapped() const { return wrapped_; }

 private:
  bool wrapped_;
  int64_t deadline_;
  int64_t warn_;
  bool warned_ = false;
};

enum class KeySource { Modem = 1, Local = 2 };

struct KeyResult {
  uint8_t ch = 0;  // 0 for a local key with only a scan code
  int scan = -1;   // the local scan code, -1 for a character from the modem
  KeySource source = KeySource::Local;
};

// Initialises the driver for the call's port; ends the door with 86 when it does not answer.
void fossil_start(Caller& caller);
// True when the carrier is present; on a local call, until SIGHUP or SIGTERM arrives.
bool carrier_present(Caller& caller);
// One key from the local keyboard or the caller; ends the door on time-out or lost carrier.
KeyResult wait_key(Caller& caller);
// A character from the caller when one waits, without waiting for one; once a transfer has run,
// the end frames its program on the caller's side repeats are taken out (and, after a download,
// answered with the sender's "OO").
std::optional<uint8_t> caller_char(Caller& caller);
// wait_key, upper-cased (ASCII letters), kept as the last key; nothing is echoed.
uint8_t get_key(Caller& caller);
// A line of up to n characters with echo; CR ends it early and is not kept. The text ends at
// a zero byte (a local function key) as a zero-terminated buffer would.
std::string read_field(Caller& caller, size_t n);

// Ends the call on a lost carrier: k = 1 while sending, 2 before sending, 3 while waiting.
[[noreturn]] void carrier_lost(Caller& caller, int k);
// Ends the call after the caller stayed silent.
[[noreturn]] void input_timed_out(Caller& caller, Ending e);

void fossil_stop(Caller& caller);
void fossil_hang_up(Caller& caller);
void fossil_purge_input(Caller& caller);

}  // namespace maildoor
