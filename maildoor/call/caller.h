// The caller of one call and what talking to him needs: the FOSSIL facade, the console, the
// clock, what the drop file told of the call, the status bar, the log and the way the call ends.
// Built by main; every screen takes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "maildoor/call/call_info.h"
#include "maildoor/call/door_output.h"
#include "maildoor/call/end_frames.h"
#include "maildoor/call/system_log.h"

namespace platform {
class Clock;
class Console;
class DosPaths;
}  // namespace platform

namespace maildoor {

class Fossil;
struct CallState;

struct Caller {
  Caller(Fossil& f, platform::Console& c, platform::Clock& k, platform::DosPaths& p)
      : fossil(f), console(c), clock(k), paths(p) {}
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  CallFacts call;
  // The point number the status bar shows: the door user record's as it stood at start-up and
  // after each visit to the configuration menu.
  int16_t shown_point = -1;
  // The setup file's NoBeep: bells in the door's texts are left out. Set as soon as the setup
  // file is read, so that its own messages already keep it.
  bool no_beep = false;

  Fossil& fossil;
  platform::Console& console;
  platform::Clock& clock;
  platform::DosPaths& paths;
  // What the caller's transfer program may send once ours has ended, kept out of the keys.
  EndFrames end_frames;

  // From the RemoteAccess configuration: the log path (a DOS path) and the log-format byte.
  std::string ra_log_path;
  uint8_t ra_log_format = 0;
  SystemLog log;
  // Where the SysOp's diagnostics go besides the log: standard error, or the console device
  // when standard error is the caller's line; dropped when unset.
  std::function<void(std::string_view)> diagnostic_out;
  // Diagnostics said before the log was open, written to it when it opens.
  std::vector<std::string> pending_log;

  // The console as the BBS-data steps and the message base use it; the caller outlives the
  // call's state, and with it the message base.
  DoorConsoleOutput out{*this};

  // The packed archive (a DOS path) from the moment the archiver starts until the caller has it
  // or it is kept for him: the clean-up deletes it with the bundle files.
  std::string unsent_archive;

  // Run by clean_up, after it closed the bundle and the message base and before it deletes the
  // bundle files: each other part that holds files registers how to close or remove them.
  std::vector<std::function<void()>> close_files;

  // The call's state once start-up has begun to build it. Only the ending reaches it through
  // the caller: the clean-up closes the bundle and the message base and deletes the files by
  // the setup's rules, and a failure's diagnostic names the BBS's files it tried. Screens get
  // the pieces they change from their contexts.
  CallState* state = nullptr;
};

}  // namespace maildoor
