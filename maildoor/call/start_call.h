// Start-up's second half: the driver, the banner, the BBS data, the setup file and the log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "maildoor/call/fossil.h"

namespace maildoor {

struct Caller;
struct CallState;

// The steps of start-up that other parts of the door own. Each one ends the door itself on a
// failure, with its own message and exit code.
class StartupSteps {
 public:
  virtual ~StartupSteps() = default;
  // Makes this call the only one in the node directory for as long as it runs; a node that
  // another call holds ends the door at once, before anything of that call is touched.
  virtual void claim_node(Caller& caller) { (void)caller; }
  // EXITINFO.BBS: gives the caller's user record number.
  virtual void read_exit_information(Caller& caller, CallState& state) = 0;
  // Empties the area tables, then loads the BBS configuration and the area table, opens the
  // message headers and reads the caller's BBS and door user records. Sets the RemoteAccess
  // log path and format in the caller.
  virtual void load_configuration(Caller& caller, CallState& state) = 0;
  // DVNSETUP.CFG: the setup switches.
  virtual void read_setup(Caller& caller, CallState& state) = 0;
};

// The local banner after the driver came up.
std::string fossil_banner(const Caller& caller, const DriverInfo& info);

// Brings the call up: the driver, the screen-clearing sequence, the banner, then the steps,
// the log; returns the call's state for the main flow, which keeps it for the rest of the call
// (the caller points to it for the ending's clean-up).
std::unique_ptr<CallState> start_call(Caller& caller, StartupSteps& steps);

}  // namespace maildoor
