// Start-up's second half: the driver, the banner, the BBS data, the setup file and the log.
#pragma once

#include <cstdint>
#include <string>

#include "maildoor/call/fossil.h"

namespace maildoor {

struct Door;

// The steps of start-up that other parts of the door own. Each one ends the door itself on a
// failure, with its own message and exit code.
class StartupSteps {
 public:
  virtual ~StartupSteps() = default;
  // Makes this call the only one in the node directory for as long as it runs; a node that
  // another call holds ends the door at once, before anything of that call is touched.
  virtual void claim_node(Door& door) { (void)door; }
  // EXITINFO.BBS: gives the caller's user record number.
  virtual void read_exit_information(Door& door) = 0;
  // Empties the area tables, then loads the BBS configuration and the area table, opens the
  // message headers and reads the caller's BBS and door user records. Sets the RemoteAccess
  // log path and format in the Door.
  virtual void load_configuration(Door& door) = 0;
  // DVNSETUP.CFG: the setup switches.
  virtual void read_setup(Door& door) = 0;
};

// The local banner after the driver came up.
std::string fossil_banner(const Door& door, const DriverInfo& info);

// Brings the call up: the driver, the screen-clearing sequence, the banner, then the steps,
// the log and the values the main flow needs.
void start_call(Door& door, StartupSteps& steps);

}  // namespace maildoor
