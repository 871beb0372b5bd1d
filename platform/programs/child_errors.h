// Catching what external programs write to their standard error, where the door's own standard
// error is no place for it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/line/line.h"

namespace platform {

// True when the door's standard error is the same file as `fd` (or cannot be examined, and so
// might be); false when `fd` is below 0.
bool stderr_is(int fd);

// True when the door's standard error reaches the caller because it is the line itself: a stdio
// line's standard input or output, an fd:N line's descriptor or serial port, a telnet line's
// socket. False without a line (a local call) and for a serial port not yet opened. The door's
// diagnostics and the external programs' standard error both follow this one test.
bool stderr_is_the_line(const Line* line);

// A pipe that takes a program's standard error (and its own programs') while it runs, read by a
// background thread so that the program never blocks on it. What comes is kept as lines, at
// most kMaxLines of at most kMaxLineLength bytes, a tab shown as a blank and every other control
// character as '?'.
class ChildErrors {
 public:
  static constexpr size_t kMaxLines = 20;
  static constexpr size_t kMaxLineLength = 200;

  ~ChildErrors();  // finish()
  ChildErrors(const ChildErrors&) = delete;
  ChildErrors& operator=(const ChildErrors&) = delete;

  // Starts catching; nullptr when no pipe or no thread to read it could be had.
  static std::unique_ptr<ChildErrors> start();

  // The descriptor to give the program as its standard error.
  int child_fd() const { return write_fd_; }
  // Gives up the door's end, waits (within a bound) until every program holding the pipe has
  // let go of it, and returns the lines it wrote; a last line counts the lines left out.
  std::vector<std::string> finish();

 private:
  ChildErrors(int read_fd, int write_fd);
  void read_all();
  void take(std::string_view bytes);
  void end_line();

  int read_fd_;
  int write_fd_;
  std::atomic<bool> finishing_ = false;
  std::thread thread_;
  std::string line_;  // the line being read
  std::vector<std::string> lines_;
  size_t left_out_ = 0;
};

}  // namespace platform
