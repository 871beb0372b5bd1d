#include "platform/line/program_side.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/line/line.h"

namespace platform {

bool relay_would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

ProgramSide::ProgramSide(int fd, int stall_limit_ms, Clock::time_point now)
    : fd_(fd), stall_limit_(std::chrono::milliseconds(stall_limit_ms)), taken_at_(now) {}

ProgramSide::Next ProgramSide::next(size_t waiting_for_caller, Clock::time_point now) {
  if (!open_ && waiting_for_caller == 0) return Next::Done;
  // A door that is hanging up does not wait for a slow caller to take the program's last bytes.
  if (!open_ && hangup_signalled()) return Next::Done;
  if (waiting_for_caller == 0) taken_at_ = now;
  // A caller who takes nothing has gone, as on the line itself; the program then sees its end
  // close.
  if (now - taken_at_ >= stall_limit_) return Next::CallerGone;
  return Next::Relay;
}

void ProgramSide::from_caller(std::string_view bytes) {
  if (takes_) to_program_ += bytes;
}

pollfd ProgramSide::poll_entry(size_t waiting_for_caller) const {
  pollfd p{open_ ? fd_ : -1, 0, 0};
  if (waiting_for_caller < kRelayBufferLimit) p.events |= POLLIN;
  if (!to_program_.empty() && takes_) p.events |= POLLOUT;
  return p;
}

std::string_view ProgramSide::serve(short revents) {
  std::string_view got;
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    ssize_t n = recv(fd_, buf_, sizeof buf_, MSG_DONTWAIT);
    if (n > 0) {
      got = std::string_view(buf_, static_cast<size_t>(n));
    } else if (n == 0 || !relay_would_block()) {
      open_ = false;  // the program has ended and the door has let go of its end
    }
  }
  if ((revents & POLLOUT) && !to_program_.empty()) {
    ssize_t put = send(fd_, to_program_.data(), to_program_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put > 0) {
      to_program_.erase(0, static_cast<size_t>(put));
    } else if (put < 0 && !relay_would_block()) {
      takes_ = false;
      to_program_.clear();
    }
  }
  return got;
}

void ProgramSide::end() { shutdown(fd_, SHUT_RDWR); }

}  // namespace platform
