// The caller's line: what stands in for the FOSSIL driver's serial side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/line/caller_side.h"

namespace platform {

// One connection to the caller. Output may be queued; flush() sends it.
class Line {
 public:
  virtual ~Line() = default;

  // Takes the line (FOSSIL 04h); false when it cannot be opened or is not connected.
  virtual bool take() = 0;
  // Flushes and gives the line back in the state it was found in (FOSSIL 05h).
  virtual void release() = 0;
  // True while the peer is connected and no SIGHUP/SIGTERM has arrived (FOSSIL 03h bit 7).
  virtual bool carrier() = 0;
  // Queues one byte (FOSSIL 01h); returns the carrier after the transmit.
  virtual bool send(std::byte c) = 0;
  // Queues the bytes as send() does one by one, with the carrier tested once around them
  // (FOSSIL 19h); returns the carrier after the last (true for none).
  virtual bool send_text(std::string_view bytes) {
    bool carrier = true;
    for (char c : bytes) carrier = send(static_cast<std::byte>(c));
    return carrier;
  }
  // Sends what is queued, waiting while the peer takes it; drops it when the peer has gone.
  virtual void flush() = 0;
  // The next received byte without taking it, if one waits (FOSSIL 0Ch); never blocks.
  virtual std::optional<std::byte> peek() = 0;
  // Takes the byte that peek() showed (FOSSIL 02h); 0 when none waits (it never blocks).
  virtual std::byte receive() = 0;
  virtual void purge_output() = 0;  // FOSSIL 09h
  virtual void purge_input() = 0;   // FOSSIL 0Ah
  // FOSSIL 06h with AL = 0: sends what is queued, restores the terminal, drops the connection.
  virtual void hang_up() = 0;
  // The line kind for the driver identification text, e.g. "fd:3".
  virtual std::string kind() const = 0;
  // The descriptor a transfer program gets as its standard input (and output), or -1.
  virtual int child_fd() const = 0;
  // The descriptor for its standard output: child_fd() except where the line's two directions
  // are two descriptors (stdin and stdout).
  virtual int child_out_fd() const { return child_fd(); }
  // The descriptors that reach the caller (input, output), -1 where there are none yet: the
  // ones a transfer program gets, except on a line whose programs speak to a relay.
  virtual std::array<int, 2> caller_fds() const { return {child_fd(), child_out_fd()}; }
  // Why the last take() failed, in the SysOp's words ("standard output: a regular file, not a
  // connection"); empty when it did not fail or the line cannot tell.
  virtual std::string fault() const { return {}; }
  // The caller's half of a transfer relay (platform/transfer_relay.h) when a transfer program
  // must not hold this line's caller side itself; nullptr when it may.
  virtual std::unique_ptr<CallerSide> relay_caller_side() { return nullptr; }
};

// Makes the line that MAILDOOR_LINE names (unset/"stdio", "fd:N", "telnet:N" or a device
// path); `baud` is the drop-file speed for a serial port. Never fails: a bad line fails take().
std::unique_ptr<Line> make_line(std::string_view line_name, uint32_t baud);

// Installs the SIGHUP/SIGTERM/SIGPIPE/SIGXFSZ handling: SIGPIPE and SIGXFSZ are ignored (a
// write then fails with its error), SIGHUP and SIGTERM set the flag.
void install_hangup_signals();
// True once SIGHUP or SIGTERM has arrived; every real line reports no carrier from then on.
bool hangup_signalled();

// Sends what every live line has queued; the system clock does it before a pause and the
// program runner before a program, so that no text waits in a line's batch while the door waits.
void flush_all_lines();

}  // namespace platform
