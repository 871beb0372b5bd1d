/*
 * Carries bytes both ways between a caller's telnet connection and a program at the other end of a
 * local socket pair, on a thread of its own. Caller bytes go through the line's codec to
 * ProgramSide; program bytes are encoded into the codec's wire buffer and leave as the connection
 * takes them. start() flushes the line and takes its pending input before the thread begins,
 * because pump() then works on the same codec. finish() ends the relay and may be called again.
 */
#include "platform/telnet_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/program_side.h"

namespace platform {

namespace {

// One read without waiting; the connection may be a socket or, in tests, a pipe or terminal.
ssize_t read_some(int fd, char* buf, size_t len) {
  ssize_t n = recv(fd, buf, len, MSG_DONTWAIT);
  // read() has no MSG_DONTWAIT, so here not waiting rests on poll() having reported the descriptor
  // first.
  if (n < 0 && errno == ENOTSOCK) n = read(fd, buf, len);
  return n;
}

ssize_t write_some(int fd, const std::string& bytes) {
  ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n < 0 && errno == ENOTSOCK) n = write(fd, bytes.data(), bytes.size());
  return n;
}

}  // namespace

std::unique_ptr<TelnetRelay> TelnetRelay::start(TelnetLine& line, int stall_limit_ms) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
  line.flush();
  std::unique_ptr<TelnetRelay> relay(new TelnetRelay(line, sv[0], sv[1], stall_limit_ms));
  std::string pending = line.take_pending_input();
  relay->thread_ =
      std::thread([r = relay.get(), p = std::move(pending)]() mutable { r->pump(std::move(p)); });
  line.set_relay_fd(sv[1]);
  return relay;
}

TelnetRelay::TelnetRelay(TelnetLine& line, int door_end, int child_end, int stall_limit_ms)
    : line_(line), door_end_(door_end), child_fd_(child_end), stall_limit_ms_(stall_limit_ms) {}

TelnetRelay::~TelnetRelay() { finish(); }

void TelnetRelay::finish() {
  // The child end closes before the join, so this process no longer holds the pair open against
  // pump(). The door end closes after it, because pump() uses that descriptor until it returns.
  if (child_fd_ >= 0) {
    close(child_fd_);
    child_fd_ = -1;
    line_.set_relay_fd(-1);
  }
  if (thread_.joinable()) thread_.join();
  if (door_end_ >= 0) {
    close(door_end_);
    door_end_ = -1;
  }
}

void TelnetRelay::pump(std::string from_caller) {
  using Clock = ProgramSide::Clock;
  TelnetCodec& codec = line_.codec();
  const int sock = line_.socket_fd();
  const auto limit = std::chrono::milliseconds(stall_limit_ms_);
  // Binary data from the caller keeps its CR NUL and CR LF pairs.
  codec.set_fold_binary_cr(false);
  // When bytes last moved at all.
  auto moved_at = Clock::now();
  ProgramSide program(door_end_, stall_limit_ms_, moved_at);
  program.from_caller(from_caller);
  char buf[kRelayChunk];
  for (;;) {
    // A reference, not a copy: what receive() and send() add to the wire buffer below is seen by
    // the next pass.
    std::string& to_caller = codec.wire();
    const ProgramSide::Next next = program.next(to_caller.size(), Clock::now());
    if (next == ProgramSide::Next::Done) break;
    if (next == ProgramSide::Next::CallerGone) {
      caller_gone_ = true;
      line_.lose_caller();
      break;
    }
    // Once the program has finished, a caller sending nothing more ends the relay too.
    if (!program.open() && Clock::now() - moved_at >= limit) break;
    pollfd p[2] = {{sock, 0, 0}, program.poll_entry(to_caller.size())};
    // At the limit the caller is no longer read, which bounds the backlog; poll() still reports a
    // hangup or error.
    if (program.waiting_for_program() < kRelayBufferLimit) p[0].events |= POLLIN;
    if (!to_caller.empty()) p[0].events |= POLLOUT;
    int n = poll(p, 2, kRelayPollMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Even an idle connection comes back here every kRelayPollMs, so the time limits above get
    // checked.
    if (n == 0) continue;
    bool progress = false;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      ssize_t got = read_some(sock, buf, sizeof buf);
      if (got > 0) {
        codec.receive(std::string_view(buf, static_cast<size_t>(got)));
        program.from_caller(codec.data());
        codec.data().clear();
        progress = true;
      } else if (got == 0 || !relay_would_block()) {
        caller_gone_ = true;
        break;
      }
    }
    if ((p[0].revents & POLLOUT) && !to_caller.empty()) {
      ssize_t put = write_some(sock, to_caller);
      if (put > 0) {
        // A short write keeps the rest in order: 100 bytes waiting and 60 taken leave 40 at the
        // front.
        to_caller.erase(0, static_cast<size_t>(put));
        progress = true;
        program.caller_took(Clock::now());
      } else if (put < 0 && !relay_would_block()) {
        caller_gone_ = true;
        break;
      }
    }
    if (std::string_view got = program.serve(p[1].revents); !got.empty()) {
      codec.send(got);
      progress = true;
    }
    if (progress) moved_at = Clock::now();
  }
  // What the caller sent after the program ended is not the door's: it belonged to the transfer.
  codec.data().clear();
  codec.wire().clear();
  codec.set_fold_binary_cr(true);
  program.end();
}

}  // namespace platform
