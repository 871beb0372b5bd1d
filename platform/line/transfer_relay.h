// What a transfer program talks to when it must not hold the caller's line itself.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/line/caller_side.h"
#include "platform/line/line.h"
#include "platform/line/line_fd.h"

namespace platform {

// A private connection between a transfer program and the caller's line, pumped both ways by a
// background thread while the door waits on the program. While it runs the door leaves the line
// alone. A caller who takes nothing for the stall limit has gone.
class TransferRelay final {
 public:
  ~TransferRelay();  // finish()
  TransferRelay(const TransferRelay&) = delete;
  TransferRelay& operator=(const TransferRelay&) = delete;

  // Starts relaying over `caller`; nullptr when no socket pair could be made.
  static std::unique_ptr<TransferRelay> start(std::unique_ptr<CallerSide> caller,
                                              int stall_limit_ms);

  // The program's standard input and output while the relay runs.
  int child_fd() const { return child_fd_; }
  // Gives up the door's copy of the program's end, waits until everything the program wrote has
  // gone to the caller (or the caller has gone), and ends the relay.
  void finish();
  // True once the caller's side hung up or stopped taking bytes while relaying.
  bool caller_gone() const { return caller_gone_; }

 private:
  TransferRelay(std::unique_ptr<CallerSide> caller, int door_end, int child_end,
                int stall_limit_ms);
  void pump(std::string from_caller);

  std::unique_ptr<CallerSide> caller_;
  int door_end_;
  int child_fd_;
  int stall_limit_ms_;
  std::atomic<bool> caller_gone_ = false;
  std::thread thread_;
};

// A relay for a line whose caller side a transfer program must not hold (a telnet line, which
// must not see telnet coding, and a terminal on a stdio or fd line, whose output flush would
// discard what the caller has not yet read); nullptr for any other line, whose child_fd() is
// the connection itself.
std::unique_ptr<TransferRelay> start_transfer_relay(Line& line,
                                                    int stall_limit_ms = kDefaultStallLimitMs);

}  // namespace platform
