// Start-up's BBS-data steps: the exit information, the configuration with the area table, the
// door user record, the message-base headers and the caller's BBS record, then the setup file.
#pragma once

#include "maildoor/bbsdata/door_io.h"
#include "maildoor/bundle/message_base.h"
#include "maildoor/console/start_call.h"

namespace maildoor {

class BbsStartupSteps final : public StartupSteps {
 public:
  void read_exit_information(Door& door) override;
  void load_configuration(Door& door) override;
  void read_setup(Door& door) override;
};

// Shows a BBS-data failure where it belongs and ends the door at once with its exit code.
[[noreturn]] void end_with(Door& door, const bbsdata::Fatal& fatal);

// A message-base file that would not open, as a failure the door ends with: its text goes to
// the caller.
bbsdata::Fatal as_fatal(const ::bundle::BaseFailure& failure);

}  // namespace maildoor
