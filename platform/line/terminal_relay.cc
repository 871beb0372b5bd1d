// The caller side of a transfer relay on a terminal (a pty or tty on a stdio or fd line). A
// program that flushes its own terminal's output when it ends (as a Zmodem sender does right
// after its last frame) then touches only its private end: on a pty such a flush discards what
// the caller's side has not yet read.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/line/line_fd.h"
#include "platform/line/transfer_relay.h"

namespace platform {

namespace {

bool make_raw(int fd, termios& saved) {
  if (isatty(fd) != 1 || tcgetattr(fd, &saved) != 0) return false;
  termios raw = saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  return true;
}

int make_non_blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

// Plain bytes, copied both ways as they are.
class TerminalCallerSide final : public CallerSide {
 public:
  TerminalCallerSide(FdLine& line, int in_fd, int out_fd)
      : line_(line), in_fd_(in_fd), out_fd_(out_fd) {}

  std::array<int, 2> fds() const override { return {in_fd_, out_fd_}; }
  TelnetCodec* telnet() override { return nullptr; }

  std::string begin(int) override {
    // The program would set its own terminal raw; the relay does it for it.
    in_saved_ = make_raw(in_fd_, in_modes_);
    if (out_fd_ != in_fd_) out_saved_ = make_raw(out_fd_, out_modes_);
    in_flags_ = make_non_blocking(in_fd_);
    if (out_fd_ != in_fd_) out_flags_ = make_non_blocking(out_fd_);
    return {};
  }

  void end() override {
    // In the reverse order: both may be one terminal, whose second save saw the first change.
    if (out_fd_ != in_fd_ && out_flags_ >= 0) fcntl(out_fd_, F_SETFL, out_flags_);
    if (in_flags_ >= 0) fcntl(in_fd_, F_SETFL, in_flags_);
    // TCSANOW: the modes change without waiting on, or discarding, what the caller has not read.
    if (out_saved_) tcsetattr(out_fd_, TCSANOW, &out_modes_);
    if (in_saved_) tcsetattr(in_fd_, TCSANOW, &in_modes_);
  }

  void lose() override { line_.mark_gone(); }

 private:
  FdLine& line_;
  int in_fd_;
  int out_fd_;
  // The terminal's modes and flags before the relay made it raw and non-blocking.
  bool in_saved_ = false;
  bool out_saved_ = false;
  termios in_modes_{};
  termios out_modes_{};
  int in_flags_ = -1;
  int out_flags_ = -1;
};

}  // namespace

std::unique_ptr<CallerSide> FdLine::relay_caller_side() {
  // Only a terminal reached through stdio or a descriptor; a serial port's output flush
  // discards only what the port has not sent, so it keeps its line.
  if (!(kind() == "stdio" || kind().starts_with("fd:"))) return nullptr;
  const int in_fd = child_fd();
  const int out_fd = child_out_fd();
  if (isatty(in_fd) != 1 && isatty(out_fd) != 1) return nullptr;
  return std::make_unique<TerminalCallerSide>(*this, in_fd, out_fd);
}

}  // namespace platform
