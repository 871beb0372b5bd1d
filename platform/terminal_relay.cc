#include "platform/terminal_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/line_telnet.h"
#include "platform/telnet_relay.h"

namespace platform {

namespace {

constexpr size_t kChunk = 16384;
constexpr size_t kBufferLimit = 65536;  // what is held each way before reading stops
constexpr int kPollMs = 100;

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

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
  using Clock = std::chrono::steady_clock;
  const auto limit = std::chrono::milliseconds(stall_limit_ms_);
  bool child_open = true;   // the program's end can still be read
  bool child_takes = true;  // the program's end can still be written
  std::string to_child, to_caller;
  auto taken_at = Clock::now();  // when the caller last took bytes (or had none waiting)
  char buf[kChunk];
  for (;;) {
    if (!child_open && to_caller.empty()) break;
    // A door that is hanging up does not wait for a slow caller to take the program's last bytes.
    if (!child_open && hangup_signalled()) break;
    const auto now = Clock::now();
    if (to_caller.empty()) taken_at = now;
    if (now - taken_at >= limit) {
      caller_gone_ = true;
      line_.mark_gone();
      break;
    }
    // Once the program has ended, what the caller sends is left on the line for the door.
    const bool read_caller = child_open && to_child.size() < kBufferLimit;
    pollfd p[3] = {{read_caller ? in_fd_ : -1, POLLIN, 0},
                   {to_caller.empty() ? -1 : out_fd_, POLLOUT, 0},
                   {child_open ? door_end_ : -1, 0, 0}};
    if (to_caller.size() < kBufferLimit) p[2].events |= POLLIN;
    if (!to_child.empty() && child_takes) p[2].events |= POLLOUT;
    int n = poll(p, 3, kPollMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) continue;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      ssize_t got = read(in_fd_, buf, sizeof buf);
      if (got > 0) {
        if (child_takes) to_child.append(buf, static_cast<size_t>(got));
      } else if (got == 0 || !would_block()) {
        caller_gone_ = true;
        line_.mark_gone();
        break;
      }
    }
    if ((p[1].revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL)) && !to_caller.empty()) {
      ssize_t put = write(out_fd_, to_caller.data(), to_caller.size());
      if (put > 0) {
        to_caller.erase(0, static_cast<size_t>(put));
        taken_at = Clock::now();
      } else if (put < 0 && !would_block()) {
        caller_gone_ = true;
        line_.mark_gone();
        break;
      }
    }
    if (p[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = recv(door_end_, buf, sizeof buf, MSG_DONTWAIT);
      if (got > 0) {
        to_caller.append(buf, static_cast<size_t>(got));
      } else if (got == 0 || !would_block()) {
        child_open = false;  // the program has ended and the door has let go of its end
      }
    }
    if ((p[2].revents & POLLOUT) && !to_child.empty()) {
      ssize_t put =
          ::send(door_end_, to_child.data(), to_child.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (put > 0) {
        to_child.erase(0, static_cast<size_t>(put));
      } else if (put < 0 && !would_block()) {
        child_takes = false;
        to_child.clear();
      }
    }
  }
  // The program sees the caller go as an end of file and a broken pipe.
  shutdown(door_end_, SHUT_RDWR);
}

std::unique_ptr<TransferRelay> start_transfer_relay(Line& line) {
  if (auto* telnet = dynamic_cast<TelnetLine*>(&line)) return TelnetRelay::start(*telnet);
  // A serial port's output flush discards only what the port has not sent: it keeps its line.
  auto* fd_line = dynamic_cast<FdLine*>(&line);
  if (!fd_line || !(line.kind() == "stdio" || line.kind().starts_with("fd:"))) return nullptr;
  const int in_fd = fd_line->child_fd();
  const int out_fd = fd_line->child_out_fd();
  if (isatty(in_fd) != 1 && isatty(out_fd) != 1) return nullptr;
  return TerminalRelay::start(*fd_line, in_fd, out_fd);
}

}  // namespace platform
