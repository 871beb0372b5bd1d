// The state of one call, built by main and passed by reference to every part of the door.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "maildoor/console/call_info.h"
#include "maildoor/console/system_log.h"
#include "maildoor/menus/menu_call_state.h"

namespace platform {
class Clock;
class Console;
class DosPaths;
}  // namespace platform

namespace maildoor {

class Fossil;

// The setup switches that the console, input and start-up read; the setup file fills them.
struct SetupSwitches {
  bool NoBeep = false;   // no bell on the local screen
  bool ShowBar = false;  // the status bar even under DesqView
  bool NoBREAK = false;  // Ctrl-C/Ctrl-K checking in the driver
  bool DEFER = false;
  bool NoBuff = false;
  bool SHOWFILES = false;
  std::string SysOpOut;  // where the SysOp's local bundle goes; empty: the current directory
  int Point = -1;        // a fixed point number; -1 when none is set
};

struct Door {
  Door(Fossil& f, platform::Console& c, platform::Clock& k, platform::DosPaths& p)
      : fossil(f), console(c), clock(k), paths(p) {}
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  CallInfo call;
  SetupSwitches setup;
  int point = -1;  // the caller's point number from the door user record

  Fossil& fossil;
  platform::Console& console;
  platform::Clock& clock;
  platform::DosPaths& paths;

  // From the RemoteAccess configuration: the log path (a DOS path) and the log-format byte.
  std::string ra_log_path;
  uint8_t ra_log_format = 0;
  SystemLog log;

  std::string archive_base = "BAT1MAIL";  // with the node character in place of the digit

  uint8_t last_key = 0;          // the upper-cased key of the last get_key
  bool text_window_set = false;  // rows 1 to screen_rows - 1 once the status bar was drawn

  // Run by clean_up before the bundle files are deleted: each part that holds files open
  // registers how to close them.
  std::vector<std::function<void()>> close_files;

  menus::MenuCallState menus;  // what the caller's menus keep between visits
};

}  // namespace maildoor
