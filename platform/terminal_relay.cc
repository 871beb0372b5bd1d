/*
 * Copies bytes between a caller's terminal and a socket pair whose other end a transfer program
 * holds. start() makes the pair, puts the terminal in raw, non-blocking mode and starts the thread
 * that runs pump(); finish() ends the thread and puts the terminal back. pump() goes through
 * ProgramSide for the program and a to_caller buffer for the caller, and a caller found gone is
 * marked both on the relay and on the line.
 */
#include "platform/terminal_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/line_telnet.h"
#include "platform/program_side.h"
#include "platform/telnet_relay.h"

namespace platform {

namespace {

bool make_raw(int fd, termios& saved) {
  if (isatty(fd) != 1 || tcgetattr(fd, &saved) != 0) return false;
  termios raw = saved;
  cfmakeraw(&raw);
  // With a minimum of one byte, a read that gives 0 means a hang-up, as pump() takes it, and not
  // merely no input yet.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  return true;
}

// Gives the flags from before, or -1 on failure, which finish() takes as nothing to restore.
// O_NONBLOCK belongs to the open file description, so other descriptors sharing it see the change
// too.
int make_non_blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

}  // namespace

std::unique_ptr<TerminalRelay> TerminalRelay::start(FdLine& line, int in_fd, int out_fd,
                                                    int stall_limit_ms) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
  std::unique_ptr<TerminalRelay> relay(
      new TerminalRelay(line, in_fd, out_fd, sv[0], sv[1], stall_limit_ms));
  TerminalRelay& r = *relay;
  // The program would set its own terminal raw; the relay does it for it.
  r.in_saved_ = make_raw(in_fd, r.in_modes_);
  if (out_fd != in_fd) r.out_saved_ = make_raw(out_fd, r.out_modes_);
  r.in_flags_ = make_non_blocking(in_fd);
  if (out_fd != in_fd) r.out_flags_ = make_non_blocking(out_fd);
  // Started last, once the descriptors and saved modes are in place. The reference stays good when
  // the unique_ptr moves, and finish() joins the thread before the object goes.
  r.thread_ = std::thread([&r] { r.pump(); });
  return relay;
}

TerminalRelay::TerminalRelay(FdLine& line, int in_fd, int out_fd, int door_end, int child_end,
                             int stall_limit_ms)
    : line_(line),
      in_fd_(in_fd),
      out_fd_(out_fd),
      door_end_(door_end),
      child_fd_(child_end),
      stall_limit_ms_(stall_limit_ms) {}

TerminalRelay::~TerminalRelay() { finish(); }

void TerminalRelay::finish() {
  // Closed before the join: while a copy of the child end is open, the door end reads no end of
  // file and the thread could go on waiting. A second call finds both ends at -1 and does nothing.
  if (child_fd_ >= 0) {
    close(child_fd_);
    child_fd_ = -1;
  }
  if (thread_.joinable()) thread_.join();
  if (door_end_ >= 0) {
    close(door_end_);
    door_end_ = -1;
    // In the reverse order: both may be one terminal, whose second save saw the first change.
    if (out_fd_ != in_fd_ && out_flags_ >= 0) fcntl(out_fd_, F_SETFL, out_flags_);
    if (in_flags_ >= 0) fcntl(in_fd_, F_SETFL, in_flags_);
    // TCSANOW: the modes change without waiting on, or discarding, what the caller has not read.
    if (out_saved_) tcsetattr(out_fd_, TCSANOW, &out_modes_);
    if (in_saved_) tcsetattr(in_fd_, TCSANOW, &in_modes_);
  }
}

void TerminalRelay::pump() {
  using Clock = ProgramSide::Clock;
  ProgramSide program(door_end_, stall_limit_ms_, Clock::now());
  std::string to_caller;
  char buf[kRelayChunk];
  for (;;) {
    const ProgramSide::Next next = program.next(to_caller.size(), Clock::now());
    if (next == ProgramSide::Next::Done) break;
    if (next == ProgramSide::Next::CallerGone) {
      caller_gone_ = true;
      line_.mark_gone();
      break;
    }
    // Once the program has ended, what the caller sends is left on the line for the door.
    const bool read_caller = program.open() && program.waiting_for_program() < kRelayBufferLimit;
    // poll() skips an entry whose descriptor is -1. Output is polled only while bytes wait for the
    // caller, since a writable terminal would otherwise wake the loop at once, over and over.
    pollfd p[3] = {{read_caller ? in_fd_ : -1, POLLIN, 0},
                   {to_caller.empty() ? -1 : out_fd_, POLLOUT, 0},
                   program.poll_entry(to_caller.size())};
    int n = poll(p, 3, kRelayPollMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The timeout brings the loop back to next() with a fresh time, so a stall can be noticed when
    // no descriptor stirs.
    if (n == 0) continue;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      ssize_t got = read(in_fd_, buf, sizeof buf);
      if (got > 0) {
        program.from_caller(std::string_view(buf, static_cast<size_t>(got)));
      } else if (got == 0 || !relay_would_block()) {
        caller_gone_ = true;
        line_.mark_gone();
        break;
      }
    }
    if ((p[1].revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL)) && !to_caller.empty()) {
      ssize_t put = write(out_fd_, to_caller.data(), to_caller.size());
      if (put > 0) {
        to_caller.erase(0, static_cast<size_t>(put));
        program.caller_took(Clock::now());
      } else if (put < 0 && !relay_would_block()) {
        caller_gone_ = true;
        line_.mark_gone();
        break;
      }
    }
    to_caller += program.serve(p[2].revents);
  }
  program.end();
}

std::unique_ptr<TransferRelay> start_transfer_relay(Line& line) {
  if (auto* telnet = dynamic_cast<TelnetLine*>(&line)) return TelnetRelay::start(*telnet);
  // A serial port's output flush discards only what the port has not sent: it keeps its line.
  auto* fd_line = dynamic_cast<FdLine*>(&line);
  if (!fd_line || !(line.kind() == "stdio" || line.kind().starts_with("fd:"))) return nullptr;
  const int in_fd = fd_line->child_fd();
  const int out_fd = fd_line->child_out_fd();
  // One terminal end is enough, as make_raw() leaves the other alone; with none there is no
  // terminal output for a program to flush.
  if (isatty(in_fd) != 1 && isatty(out_fd) != 1) return nullptr;
  return TerminalRelay::start(*fd_line, in_fd, out_fd);
}

}  // namespace platform
