// The caller's half of a transfer relay, which the line that reaches the caller hands out.
#pragma once

#include <array>
#include <string>

namespace platform {

class TelnetCodec;

// The caller's half of a relay, as the line that reaches the caller hands it out (see
// Line::relay_caller_side). It comes in two kinds: telnet coding on one connection, and plain
// bytes on a terminal's two ends.
class CallerSide {
 public:
  virtual ~CallerSide() = default;
  // The descriptors that reach the caller: input, output (one connection may be both).
  virtual std::array<int, 2> fds() const = 0;
  // The telnet coding the caller's bytes go through both ways; nullptr for plain bytes. A telnet
  // connection is the relay's for its whole run: what the caller sends after the program has
  // ended belonged to the transfer and is dropped until the caller has been quiet for the stall
  // limit. On plain bytes that input is left on the line for the door.
  virtual TelnetCodec* telnet() = 0;
  // Hands the line to a relay whose program holds `program_fd`; returns what the caller sent
  // that the door has not taken.
  virtual std::string begin(int program_fd) = 0;
  // Gives the line back as the relay found it, once the relay's thread has ended.
  virtual void end() = 0;
  // The caller has gone while relaying: the line's carrier counts as lost from now on.
  virtual void lose() = 0;
};

}  // namespace platform
