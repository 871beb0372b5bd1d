// A door on a fake line, console and clock for the door's tests, remote by default and local on
// request.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "maildoor/call/call_state.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/fossil.h"
#include "platform/clock.h"
#include "platform/files/dos_paths.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/fake_line.h"

namespace maildoor::door_testing {

// Ticks that move one at each pause of the door, so a caller who stops typing times out; a fixed
// local date and time, 05-Mar-01 14:07:00 unless a test sets another.
class FakeClock final : public platform::Clock {
 public:
  FakeClock() {
    local.tm_year = 101;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 14;
    local.tm_min = 7;
  }
  uint32_t ticks() override { return last_read = now; }
  std::tm local_now() override { return local; }
  void sleep_ms(int ms) override {
    if (ms == 1000 && on_second) std::exchange(on_second, nullptr)();
    if (on_idle) std::exchange(on_idle, nullptr)();
    slept_ms += ms;
    now = (now + 1) % platform::kTicksPerDay;
  }

  uint32_t now = 1000;
  uint32_t last_read = 0;  // the ticks the door read last
  int slept_ms = 0;
  std::tm local{};
  std::function<void()> on_second;  // run once, at the first one-second pause
  std::function<void()> on_idle;    // run once, at the first pause of any length
};

// The caller on its fakes over `paths`, with an empty call state; door() is the local caller
// once make_local() was called.
template <class TestClock = FakeClock>
class DoorFixture : public ::testing::Test {
 protected:
  explicit DoorFixture(platform::DosPaths paths) : paths_(std::move(paths)) {
    door_.state = &state_;
  }

  // Makes the call a local one (no line), keeping what the call knew.
  void make_local() {
    door_.call.port = kLocalPort;
    door_.call.baud = 0;
    local_fossil_ = std::make_unique<LineFossil>(nullptr, console_);
    local_door_ = std::make_unique<Caller>(*local_fossil_, console_, clock_, paths_);
    local_door_->call = door_.call;
    local_door_->state = &state_;
  }
  Caller& caller() { return local_door_ ? *local_door_ : door_; }
  CallState& state() { return state_; }
  std::string to_caller() const { return line_.sent() + line_.queued(); }

  // Runs `f` and returns the exit code it ended the call with, or -1 when it returned.
  template <class F>
  static int ended(F f) {
    try {
      f();
    } catch (const CallEnded& e) {
      return e.code;
    }
    return -1;
  }

  platform::DosPaths paths_;
  platform::FakeLine line_;
  platform::FakeConsole console_{25};
  TestClock clock_;
  LineFossil fossil_{&line_, console_};
  Caller door_{fossil_, console_, clock_, paths_};
  std::unique_ptr<LineFossil> local_fossil_;
  std::unique_ptr<Caller> local_door_;
  // After the callers, so that it goes before them.
  CallState state_;
};

}  // namespace maildoor::door_testing
