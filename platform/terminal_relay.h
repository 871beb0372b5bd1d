// Carries a transfer program's bytes to a caller on a terminal (a pty or tty on a stdio or fd
// line), so that the program never holds the caller's terminal itself.
#pragma once

#include <termios.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/line_fd.h"
#include "platform/transfer_relay.h"

namespace platform {

// A socket pair between a transfer program and the line's terminal, copied both ways as it is
// by a background thread. A program that flushes its own terminal's output when it ends (as a
// Zmodem sender does right after its last frame) then touches only its private end: on a pty
// such a flush discards what the caller's side has not yet read.
class TerminalRelay final : public TransferRelay {
 public:
  ~TerminalRelay() override;  // finish()
  TerminalRelay(const TerminalRelay&) = delete;
  TerminalRelay& operator=(const TerminalRelay&) = delete;

  // Starts relaying on a released line whose ends are `in_fd` and `out_fd`; nullptr when no
  // socket pair could be made. A caller who takes nothing for `stall_limit_ms` has gone.
  static std::unique_ptr<TerminalRelay> start(FdLine& line, int in_fd, int out_fd,
                                              int stall_limit_ms = kDefaultStallLimitMs);

  int child_fd() const override { return child_fd_; }
  void finish() override;
  // True once the caller's side hung up or stopped taking bytes while relaying.
  bool caller_gone() const { return caller_gone_; }

 private:
  TerminalRelay(FdLine& line, int in_fd, int out_fd, int door_end, int child_end,
                int stall_limit_ms);
  void pump();

  FdLine& line_;
  int in_fd_;
  int out_fd_;
  int door_end_;
  int child_fd_;
  int stall_limit_ms_;
  // The terminal's modes and flags before the relay made it raw and non-blocking.
  bool in_saved_ = false;
  bool out_saved_ = false;
  termios in_modes_{};
  termios out_modes_{};
  int in_flags_ = -1;
  int out_flags_ = -1;
  std::atomic<bool> caller_gone_ = false;
  std::thread thread_;
};

}  // namespace platform
