// What the layers below the call say to the caller and the SysOp, and the one line they ask the
// caller for. The call implements it over the caller's line, the local screen and the system
// log; nothing below the call knows more of the caller than this.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace maildoor {

class CallerTalk {
 public:
  virtual ~CallerTalk() = default;
  // To the caller and the local screen.
  virtual void send_text(std::string_view text) = 0;
  // The colour command "\e[%dm", for a caller who takes ANSI colour only.
  virtual void colour(int code) = 0;
  // To the local screen only.
  virtual void local_print(std::string_view text) = 0;
  // One line of the system log (dropped while the log is not open).
  virtual void write_log(std::string_view text) = 0;
  // A line of at most n characters typed by the caller, with echo.
  virtual std::string read_field(size_t n) = 0;
};

// Says nothing and reads an empty line: for the steps run where no caller listens (benchmarks,
// fuzzing, tests), which override what they want to hear.
class SilentTalk : public CallerTalk {
 public:
  void send_text(std::string_view) override {}
  void colour(int) override {}
  void local_print(std::string_view) override {}
  void write_log(std::string_view) override {}
  std::string read_field(size_t) override { return {}; }
};

}  // namespace maildoor
