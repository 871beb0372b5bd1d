/*
 * Collects what external programs write to standard error as a short list of printable lines, and
 * tells whether the door's own standard error is a given file or line. start makes a pipe and a
 * thread in read_all, which hands bytes to take; end_line then stores or counts each finished
 * line. finish closes the write end, raises finishing_ and joins the thread before it touches the
 * lines, which is why they need no lock.
 */
#include "platform/programs/child_errors.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace platform {
namespace {

constexpr int kPollMs = 100;
// How long the door waits, once the program has ended, for programs it left behind to let go of
// the pipe: a stray one must not hold up the call.
constexpr auto kLinger = std::chrono::seconds(1);

}  // namespace

bool stderr_is(int fd) {
  if (fd < 0) return false;
  struct stat err {
  }, other{};
  if (::fstat(STDERR_FILENO, &err) != 0) return true;
  if (::fstat(fd, &other) != 0) return false;
  // Device and inode together identify a file, so a duplicate under another descriptor number
  // still matches.
  return err.st_dev == other.st_dev && err.st_ino == other.st_ino;
}

bool stderr_is_the_line(const Line* line) {
  if (!line) return false;
  const auto [in, out] = line->caller_fds();
  return stderr_is(in) || stderr_is(out);
}

std::unique_ptr<ChildErrors> ChildErrors::start() {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return nullptr;
  std::unique_ptr<ChildErrors> errors(new ChildErrors(p[0], p[1]));
  try {
    errors->thread_ = std::thread([e = errors.get()] { e->read_all(); });
  } catch (const std::system_error&) {
    return nullptr;  // the pipe is closed with it
  }
  return errors;
}

ChildErrors::ChildErrors(int read_fd, int write_fd) : read_fd_(read_fd), write_fd_(write_fd) {}

ChildErrors::~ChildErrors() { finish(); }

std::vector<std::string> ChildErrors::finish() {
  // The door's write end must go before the join: while it is open the reader cannot see end of
  // file and would always run to the time limit.
  if (write_fd_ >= 0) {
    ::close(write_fd_);
    write_fd_ = -1;
  }
  finishing_ = true;
  if (thread_.joinable()) thread_.join();
  if (read_fd_ >= 0) {
    ::close(read_fd_);
    read_fd_ = -1;
  }
  std::vector<std::string> lines = std::move(lines_);
  lines_.clear();
  if (left_out_ > 0)
    lines.push_back("(" + std::to_string(left_out_) + " more line" + (left_out_ == 1 ? "" : "s") +
                    ")");
  left_out_ = 0;
  return lines;
}

void ChildErrors::read_all() {
  using Clock = std::chrono::steady_clock;
  bool lingering = false;
  Clock::time_point give_up{};
  char buf[4096];
  for (;;) {
    if (finishing_ && !lingering) {
      // The clock starts when this thread first sees the flag. With polls of 100 ms before and
      // after the one second, finish can wait about 1.2 seconds for a stray program.
      lingering = true;
      give_up = Clock::now() + kLinger;
    }
    if (lingering && Clock::now() >= give_up) break;
    pollfd p{read_fd_, POLLIN, 0};
    int n = ::poll(&p, 1, kPollMs);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    ssize_t got = ::read(read_fd_, buf, sizeof buf);
    if (got > 0) {
      take(std::string_view(buf, static_cast<size_t>(got)));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      break;  // every program that held the pipe has let go of it
    }
  }
  end_line();
}

void ChildErrors::take(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n' || c == '\r') {
      // CR LF ends a line twice; the second call finds line_ empty and adds nothing.
      end_line();
      continue;
    }
    // The rest of an overlong line is dropped, not carried into a new one.
    if (line_.size() >= kMaxLineLength) continue;
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t')
      line_ += ' ';
    else
      line_ += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
}

void ChildErrors::end_line() {
  while (!line_.empty() && line_.back() == ' ') line_.pop_back();
  if (line_.empty()) return;
  if (lines_.size() < kMaxLines)
    lines_.push_back(std::move(line_));
  else
    ++left_out_;
  // A moved-from string has no specified content, so it is cleared before the next line builds on
  // it.
  line_.clear();
}

}  // namespace platform
