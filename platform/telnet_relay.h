// Carries a transfer program's bytes over a telnet line, so it never sees the raw connection.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/line.h"
#include "platform/line_telnet.h"
#include "platform/transfer_relay.h"

namespace platform {

// A socket pair between a transfer program and the caller's telnet connection, pumped both ways
// through the line's telnet filter by a background thread. While it runs, the door leaves the
// line alone (it waits on the program) and the line's child_fd() is the program's end.
class TelnetRelay final : public TransferRelay {
 public:
  ~TelnetRelay() override;  // finish()
  TelnetRelay(const TelnetRelay&) = delete;
  TelnetRelay& operator=(const TelnetRelay&) = delete;

  // Starts relaying on a taken or released telnet line; nullptr when no socket pair could be made.
  static std::unique_ptr<TelnetRelay> start(TelnetLine& line,
                                            int stall_limit_ms = kDefaultStallLimitMs);

  int child_fd() const override { return child_fd_; }
  void finish() override;
  // True once the caller's side hung up while relaying.
  bool caller_gone() const { return caller_gone_; }

 private:
  TelnetRelay(TelnetLine& line, int door_end, int child_end, int stall_limit_ms);
  void pump(std::string from_caller);

  TelnetLine& line_;
  int door_end_;
  int child_fd_;
  int stall_limit_ms_;
  std::atomic<bool> caller_gone_ = false;
  std::thread thread_;
};

}  // namespace platform
