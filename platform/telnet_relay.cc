#include "platform/telnet_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform {

namespace {

constexpr size_t kChunk = 16384;
constexpr size_t kBufferLimit = 65536;  // what is held each way before reading stops
constexpr int kPollMs = 100;

// One read without waiting; the connection may be a socket or, in tests, a pipe or terminal.
ssize_t read_some(int fd, char* buf, size_t len) {
  ssize_t n = recv(fd, buf, len, MSG_DONTWAIT);
  if (n < 0 && errno == ENOTSOCK) n = read(fd, buf, len);
  return n;
}

ssize_t write_some(int fd, const std::string& bytes) {
  ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n < 0 && errno == ENOTSOCK) n = write(fd, bytes.data(), bytes.size());
  return n;
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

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

void TelnetRelay::pump(std::string to_child) {
  using Clock = std::chrono::steady_clock;
  TelnetCodec& codec = line_.codec();
  const int sock = line_.socket_fd();
  const auto limit = std::chrono::milliseconds(stall_limit_ms_);
  // Binary data from the caller keeps its CR NUL and CR LF pairs.
  codec.set_fold_binary_cr(false);
  bool child_open = true;   // the program's end can still be read
  bool child_takes = true;  // the program's end can still be written
  // When bytes last moved at all, and when the caller last took any (or had nothing waiting).
  auto moved_at = Clock::now();
  auto taken_at = moved_at;
  char buf[kChunk];
  for (;;) {
    std::string& to_caller = codec.wire();
    if (!child_open && to_caller.empty()) break;
    // A door that is hanging up does not wait for a slow caller to take the program's last bytes.
    if (!child_open && hangup_signalled()) break;
    const auto now = Clock::now();
    if (to_caller.empty()) taken_at = now;
    // A caller who takes nothing has gone, as on the line itself; the program then sees its end
    // close. Once the program has finished, a caller sending nothing more ends the relay too.
    if (now - taken_at >= limit) {
      caller_gone_ = true;
      line_.lose_caller();
      break;
    }
    if (!child_open && now - moved_at >= limit) break;
    // The program's end is left out once it has closed: it would report its hang-up forever.
    pollfd p[2] = {{sock, 0, 0}, {child_open ? door_end_ : -1, 0, 0}};
    if (to_child.size() < kBufferLimit) p[0].events |= POLLIN;
    if (!to_caller.empty()) p[0].events |= POLLOUT;
    if (child_open && to_caller.size() < kBufferLimit) p[1].events |= POLLIN;
    if (child_open && !to_child.empty() && child_takes) p[1].events |= POLLOUT;
    int n = poll(p, 2, kPollMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) continue;
    bool progress = false;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      ssize_t got = read_some(sock, buf, sizeof buf);
      if (got > 0) {
        codec.receive(std::string_view(buf, static_cast<size_t>(got)));
        if (child_takes) to_child += codec.data();
        codec.data().clear();
        progress = true;
      } else if (got == 0 || !would_block()) {
        caller_gone_ = true;
        break;
      }
    }
    if ((p[0].revents & POLLOUT) && !to_caller.empty()) {
      ssize_t put = write_some(sock, to_caller);
      if (put > 0) {
        to_caller.erase(0, static_cast<size_t>(put));
        progress = true;
        taken_at = Clock::now();
      } else if (put < 0 && !would_block()) {
        caller_gone_ = true;
        break;
      }
    }
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = recv(door_end_, buf, sizeof buf, MSG_DONTWAIT);
      if (got > 0) {
        codec.send(std::string_view(buf, static_cast<size_t>(got)));
        progress = true;
      } else if (got == 0 || !would_block()) {
        child_open = false;  // the program has ended and the door has let go of its end
      }
    }
    if ((p[1].revents & POLLOUT) && !to_child.empty()) {
      ssize_t put =
          ::send(door_end_, to_child.data(), to_child.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (put > 0) {
        to_child.erase(0, static_cast<size_t>(put));
      } else if (put < 0 && !would_block()) {
        child_takes = false;
        to_child.clear();
      }
    }
    if (progress) moved_at = Clock::now();
  }
  // What the caller sent after the program ended is not the door's: it belonged to the transfer.
  codec.data().clear();
  codec.wire().clear();
  codec.set_fold_binary_cr(true);
  // The program sees the caller go as an end of file and a broken pipe.
  shutdown(door_end_, SHUT_RDWR);
}

}  // namespace platform
