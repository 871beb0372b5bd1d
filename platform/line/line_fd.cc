#include "platform/line/line_fd.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

namespace {

// The live descriptor lines, for flush_all_lines (only the door's main thread makes lines).
std::vector<FdLine*> g_lines;

constexpr size_t kInboxLimit = 4096;  // what one fill() holds before the door reads it
// Output is written in batches: once this much is queued, or the oldest queued byte is this old,
// and always before a key wait, a pause or a program (see flush_all_lines).
constexpr size_t kBatchBytes = 4096;
constexpr int64_t kBatchAgeNs = 20'000'000;
constexpr size_t kQueueLimit = 16384;  // queued output that makes send() wait for room
// What a socket may hold that its peer has not taken before send() waits for room, as it waits
// for the door's own queue: a caller who reads nothing then stalls the door's output and counts
// as gone by the stall limit, however much the kernel would buffer.
constexpr int kSocketBacklogLimit = 65536;
constexpr int kFlushPollMs = 100;
// While the door sends, a carrier or input poll this recent stands for a new one: a byte-by-byte
// sender would otherwise make a system call or two for every byte. The clock itself is read only
// at every kClockEvery-th operation then, since the door tests the carrier around every byte.
constexpr int64_t kPollReuseNs = 4'000'000;
constexpr unsigned kClockEvery = 16;

// A cheap clock with a resolution of a few milliseconds, which is all the reuse needs.
int64_t coarse_now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Sets O_NONBLOCK on a descriptor for one scope and puts the flags back after it, so a
// descriptor shared with the BBS or a transfer program is never left changed.
// The slave side of a pty (the Unix 98 majors 136 to 143).
bool pseudo_terminal(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m <= 143;
}

class NonBlocking {
 public:
  explicit NonBlocking(int fd) : fd_(fd), flags_(fcntl(fd, F_GETFL)) {
    if (flags_ >= 0 && !(flags_ & O_NONBLOCK)) fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
  }
  ~NonBlocking() {
    if (flags_ >= 0 && !(flags_ & O_NONBLOCK)) fcntl(fd_, F_SETFL, flags_);
  }
  NonBlocking(const NonBlocking&) = delete;
  NonBlocking& operator=(const NonBlocking&) = delete;

 private:
  int fd_;
  int flags_;
};

// Checks one direction of an inherited descriptor: open, the right access, a connection.
// Returns why it is unusable, or nothing when it is usable.
std::string unusable(int fd, bool reading, bool writing, bool& socket, bool& tty) {
  if (fd < 0) return "no descriptor";
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return "descriptor " + std::to_string(fd) + ": " + std::strerror(errno);
  int access = flags & O_ACCMODE;
  if (reading && access == O_WRONLY) return "descriptor " + std::to_string(fd) + " is write-only";
  if (writing && access == O_RDONLY) return "descriptor " + std::to_string(fd) + " is read-only";
  struct stat st {};
  if (fstat(fd, &st) != 0) return "descriptor " + std::to_string(fd) + ": " + std::strerror(errno);
  // A file is no connection.
  if (S_ISREG(st.st_mode)) return "descriptor " + std::to_string(fd) + " is a regular file";
  if (S_ISDIR(st.st_mode)) return "descriptor " + std::to_string(fd) + " is a directory";
  socket = S_ISSOCK(st.st_mode);
  if (socket) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
      return "descriptor " + std::to_string(fd) + ": socket not connected: " + std::strerror(errno);
  }
  tty = isatty(fd) == 1;
  return {};
}

}  // namespace

void flush_all_lines() {
  for (FdLine* line : g_lines) line->flush();
}

FdLine::FdLine(std::string kind, int in_fd, int out_fd, bool owned, int stall_limit_ms)
    : kind_(std::move(kind)), owned_(owned), stall_limit_ms_(stall_limit_ms) {
  in_.fd = in_fd;
  out_.fd = out_fd;
  g_lines.push_back(this);
}

FdLine::~FdLine() {
  std::erase(g_lines, this);
  if (taken_) {
    if (!gone_) write_pending();
    restore_modes();
  }
  if (owned_) {
    if (in_.fd >= 0) close(in_.fd);
    if (out_.fd >= 0 && !same_end()) close(out_.fd);
  }
}

bool FdLine::open_line() {
  if (same_end()) {
    fault_ = unusable(in_.fd, true, true, in_.socket, in_.tty);
    out_ = in_;
    return fault_.empty();
  }
  fault_ = unusable(in_.fd, true, false, in_.socket, in_.tty);
  if (!fault_.empty()) {
    fault_ = "standard input: " + fault_;
    return false;
  }
  fault_ = unusable(out_.fd, false, true, out_.socket, out_.tty);
  if (!fault_.empty()) fault_ = "standard output: " + fault_;
  return fault_.empty();
}

bool FdLine::take() {
  sending_ = false;
  if (hangup_signalled() || gone_) return false;
  if (taken_) return carrier();
  opened_ = open_line();
  if (!opened_) return false;
  if (!carrier()) {
    fault_ = "no carrier";
    return false;
  }
  // Both ends are saved before either is changed: stdin and stdout may be one terminal.
  for (End* e : {&in_, &out_}) {
    e->modes_saved = e->tty && tcgetattr(e->fd, &e->saved) == 0;
  }
  set_raw(in_);
  if (!same_end()) set_raw(out_);
  taken_ = true;
  return true;
}

void FdLine::set_raw(End& e) {
  if (!e.modes_saved) return;
  termios raw = e.saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  adjust_modes(raw);
  tcsetattr(e.fd, TCSANOW, &raw);
}

void FdLine::restore_modes() {
  // TCSANOW: waiting for the output to drain could hang on a peer that no longer reads.
  if (!same_end() && out_.modes_saved) tcsetattr(out_.fd, TCSANOW, &out_.saved);
  if (in_.modes_saved) tcsetattr(in_.fd, TCSANOW, &in_.saved);
  in_.modes_saved = out_.modes_saved = false;
}

void FdLine::release() {
  flush();
  if (taken_) restore_modes();
  taken_ = false;
}

void FdLine::lose_peer() { gone_ = true; }

int64_t FdLine::stream_now() {
  if (!sending_ || (++stream_ops_ & (kClockEvery - 1)) == 0) now_ns_ = coarse_now_ns();
  return now_ns_;
}

int64_t FdLine::fresh_now() {
  now_ns_ = coarse_now_ns();
  return now_ns_;
}

bool FdLine::recent(int64_t at_ns) { return sending_ && stream_now() - at_ns < kPollReuseNs; }

bool FdLine::carrier() {
  if (hangup_signalled() || gone_ || !opened_) return false;
  if (recent(carrier_seen_at_ns_)) return true;
  if (!modem_carrier()) return false;
  pollfd p[2] = {{in_.fd, POLLIN | POLLRDHUP, 0}, {out_.fd, 0, 0}};
  int n = poll(p, same_end() ? 1 : 2, 0);
  if (n < 0) {
    if (errno != EINTR) lose_peer();
    return !gone_ && !hangup_signalled();
  }
  for (int i = 0; i < (same_end() ? 1 : 2); ++i) {
    if (p[i].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) lose_peer();
  }
  // An end of file shows only to a read: a pipe or /dev/null reports POLLIN, then 0 bytes.
  if (!gone_ && (p[0].revents & POLLIN) && inbox_pos_ == inbox_.size()) fill();
  if (!gone_) carrier_seen_at_ns_ = fresh_now();
  return !gone_;
}

void FdLine::fill() {
  if (gone_ || !opened_) return;
  if (inbox_pos_ == inbox_.size()) {
    inbox_.clear();
    inbox_pos_ = 0;
  }
  if (inbox_.size() - inbox_pos_ >= kInboxLimit) return;
  pollfd p{in_.fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  if (!(p.revents & POLLIN)) {
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) lose_peer();
    return;
  }
  char buf[kInboxLimit];
  // After POLLIN a read returns what waits without blocking; only this line reads the fd.
  ssize_t n =
      in_.socket ? recv(in_.fd, buf, sizeof buf, MSG_DONTWAIT) : read(in_.fd, buf, sizeof buf);
  if (n > 0) {
    inbox_.append(buf, static_cast<size_t>(n));
  } else if (n == 0) {
    lose_peer();
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    lose_peer();  // EIO: the other side of a pseudo-terminal has closed
  }
}

std::optional<std::byte> FdLine::peek() {
  if (inbox_pos_ == inbox_.size() && !recent(peeked_at_ns_)) {
    fill();
    peeked_at_ns_ = fresh_now();
  }
  if (inbox_pos_ == inbox_.size()) return std::nullopt;
  return static_cast<std::byte>(inbox_[inbox_pos_]);
}

std::byte FdLine::receive() {
  auto c = peek();
  if (!c) return std::byte{0};
  ++inbox_pos_;
  return *c;
}

bool FdLine::write_pending() {
  if (!opened_) return false;
  std::optional<NonBlocking> nb;
  if (!out_.socket) nb.emplace(out_.fd);
  while (outbox_pos_ < outbox_.size()) {
    const char* data = outbox_.data() + outbox_pos_;
    size_t len = outbox_.size() - outbox_pos_;
    ssize_t n = out_.socket ? ::send(out_.fd, data, len, MSG_DONTWAIT | MSG_NOSIGNAL)
                            : write(out_.fd, data, len);
    if (n > 0) {
      outbox_pos_ += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;
    } else {
      lose_peer();  // EPIPE, EIO, ECONNRESET: the peer has gone
      return false;
    }
  }
  outbox_.clear();
  outbox_pos_ = 0;
  return true;
}

int FdLine::socket_backlog() {
  int held = 0;
  if (!out_.socket || ioctl(out_.fd, SIOCOUTQ, &held) != 0) return 0;
  return held;
}

void FdLine::drop_output() {
  outbox_.clear();
  outbox_pos_ = 0;
}

bool FdLine::send(std::byte c) {
  const char byte = static_cast<char>(c);
  return queue(std::string_view(&byte, 1));
}

bool FdLine::send_text(std::string_view bytes) {
  if (bytes.empty()) return !gone_ && !hangup_signalled();
  return queue(bytes);
}

bool FdLine::queue(std::string_view bytes) {
  if (gone_ || hangup_signalled()) return false;
  const int64_t now = stream_now();
  sending_ = true;
  if (outbox_pos_ == outbox_.size()) {
    queued_at_ns_ = now;
    write_at_ = kBatchBytes;
  }
  outbox_.append(bytes);
  // The carrier first: a batch for a peer that has gone is dropped, not written.
  if (now - carrier_seen_at_ns_ >= kPollReuseNs && !carrier()) return false;
  const size_t pending = outbox_.size() - outbox_pos_;
  if (pending >= kQueueLimit) {
    flush();
  } else if (pending >= write_at_ || now - queued_at_ns_ >= kBatchAgeNs) {
    write_pending();
    // What the peer could not take yet goes with the next batch, not with every next byte.
    queued_at_ns_ = now;
    write_at_ = outbox_.size() - outbox_pos_ + kBatchBytes;
    if (socket_backlog() > kSocketBacklogLimit) flush();
  }
  return !gone_ && !hangup_signalled();
}

void FdLine::flush() {
  sending_ = false;
  int stalled_ms = 0;
  int backlog = socket_backlog();
  while (outbox_pos_ < outbox_.size() || backlog > kSocketBacklogLimit) {
    if (gone_ || hangup_signalled()) break;
    size_t before = outbox_pos_;
    if (!write_pending()) break;
    const int backlog_before = backlog;
    backlog = socket_backlog();
    const bool written = outbox_pos_ >= outbox_.size();
    if (written && backlog <= kSocketBacklogLimit) break;
    if (outbox_pos_ != before || backlog < backlog_before) stalled_ms = 0;
    // With the queue written, only the socket's own backlog is left to wait on: a poll with no
    // events still wakes for a hang-up.
    pollfd p{out_.fd, static_cast<short>(written ? 0 : POLLOUT), 0};
    int n = poll(&p, 1, kFlushPollMs);
    if (n > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      lose_peer();
    } else if (n == 0) {
      stalled_ms += kFlushPollMs;
      if (stalled_ms >= stall_limit_ms_) lose_peer();  // a peer that takes nothing has gone
    }
  }
  if (outbox_pos_ >= outbox_.size() || gone_ || hangup_signalled()) drop_output();
}

void FdLine::purge_output() {
  sending_ = false;
  drop_output();
  // A pty holds no bytes that are not yet sent: its flush would discard what the caller's side
  // has not yet read, such as a transfer program's last frames.
  if (out_.tty && !pseudo_terminal(out_.fd)) tcflush(out_.fd, TCOFLUSH);
}

void FdLine::purge_input() {
  sending_ = false;
  inbox_.clear();
  inbox_pos_ = 0;
  if (!opened_ || gone_) return;
  if (in_.tty) tcflush(in_.fd, TCIFLUSH);
  // What has already arrived is dropped; a bounded number of reads keeps a flood from holding us.
  for (int i = 0; i < 64 && !gone_; ++i) {
    fill();
    if (inbox_.empty()) break;
    inbox_.clear();
    inbox_pos_ = 0;
  }
}

void FdLine::hang_up() {
  flush();
  if (taken_) restore_modes();
  taken_ = false;
  if (opened_) drop_connection();
  gone_ = true;
}

void FdLine::drop_connection() {
  for (End* e : {&in_, &out_}) {
    if (e == &out_ && same_end()) break;
    if (e->fd < 0) continue;
    if (e->socket) {
      shutdown(e->fd, SHUT_RDWR);
      continue;
    }
    // Closing by putting /dev/null in its place keeps the number from being reused.
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd >= 0) {
      dup2(null_fd, e->fd);
      close(null_fd);
    }
  }
}

}  // namespace platform
