// What a transfer program talks to when it must not hold the caller's line itself.
#pragma once

#include <memory>

#include "platform/line.h"

namespace platform {

// A private connection between a transfer program and the caller's line, pumped both ways by a
// background thread while the door waits on the program.
class TransferRelay {
 public:
  virtual ~TransferRelay() = default;
  // The program's standard input and output while the relay runs.
  virtual int child_fd() const = 0;
  // Gives up the door's copy of the program's end, waits until everything the program wrote has
  // gone to the caller (or the caller has gone), and ends the relay.
  virtual void finish() = 0;
};

// A relay for a telnet line (which must not see telnet coding) and for a terminal on a stdio or
// fd line (whose output flush would discard what the caller has not yet read); nullptr for any
// other line, whose child_fd() is the connection itself.
std::unique_ptr<TransferRelay> start_transfer_relay(Line& line);

}  // namespace platform
