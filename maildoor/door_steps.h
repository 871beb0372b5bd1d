// Start-up's BBS-data steps: the exit information, the configuration with the area table, the
// door user record, the message-base headers and the caller's BBS record, then the setup file.
#pragma once

#include "maildoor/bbsdata/door_io.h"
#include "maildoor/bundle/message_base.h"
#include "maildoor/call/start_call.h"
#include "platform/files/dos_file.h"

namespace maildoor {

class BbsStartupSteps final : public StartupSteps {
 public:
  void claim_node(Caller& caller) override;
  void read_exit_information(Caller& caller, CallState& state) override;
  void load_configuration(Caller& caller, CallState& state) override;
  void read_setup(Caller& caller, CallState& state) override;

 private:
  platform::File node_lock_;  // locked for the whole call; the kernel drops it however we end
};

// The file in the node directory whose lock marks the node as taken by a call.
inline constexpr const char* kNodeLockName = "MAILDOOR.LCK";
// What a second call on a taken node is told, on the line and the local screen.
inline constexpr const char* kNodeBusyText =
    "\r\nE r r o r  8 7 - This node is in use by another call - please try again later!\r\n\n";

// A message-base file that would not open, as a failure the door ends with: its text goes to
// the caller.
bbsdata::Fatal as_fatal(const maildoor::bundle::BaseFailure& failure);

}  // namespace maildoor
