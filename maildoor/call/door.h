// The state of one call, built by main and passed by reference to every part of the door.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bbsdata/bbs_system.h"
#include "maildoor/bbsdata/door_user_file.h"
#include "maildoor/bbsdata/setup_file.h"
#include "maildoor/bundle/bundle_output.h"
#include "maildoor/bundle/message_base.h"
#include "maildoor/bundle/open_bundle.h"
#include "maildoor/bundle/summary.h"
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

// How far the call has come: what the scans counted and what the caller chose, shared by the
// main flow and the pack.
struct CallProgress {
  uint16_t start_number = 0;  // the first message number that counts as new for this call
  uint16_t first_start = 0;   // start_number as it stood when the header scan began
  uint16_t allowance = 0;     // the most messages this call may pack
  uint16_t total_new = 0;     // new messages in the whole base
  uint16_t available = 0;     // new messages in the areas open to the caller
  bool defaults_accepted = false;
  bool straight_to_pack = false;
  bool logoff_after = false;
  bool last_read_allowed = false;
  bool reply_uploaded = false;
  int64_t resume_position = 0;         // where the header scan stopped, for the pack scan
  std::vector<std::string> qwk_files;  // the QWK packet the pack wrote; empty for the bundle
};

struct Door {
  Door(Fossil& f, platform::Console& c, platform::Clock& k, platform::DosPaths& p)
      : fossil(f), console(c), clock(k), paths(p) {}
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  CallFacts call;
  // The point number the status bar shows: the door user record's as it stood at start-up and
  // after each visit to the configuration menu.
  int16_t shown_point = -1;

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

  // The console as the BBS-data steps and the message base use it; declared before them so
  // that it outlives the message base.
  DoorConsoleOutput out{*this};

  // Loaded at start-up and kept for the call.
  bbsdata::BbsAccess bbs_access;    // what the BBS-data steps know of the call
  uint16_t user_record_number = 0;  // the caller's record in USERS.BBS
  bool sysop_record = false;        // the caller has the SysOp's record's rights (all mail)
  std::string last_call_date;       // "mm-dd-yy" from EXITINFO.BBS
  bbsdata::AreaTable areas;
  bbsdata::BbsSystem bbs;
  bbsdata::DoorUser door_user;
  uint16_t last_read = 0;
  std::array<uint8_t, 4> caller_flags{};
  // The setup file's settings; SysOpOut is kept only for the SysOp's own local call.
  bbsdata::SetupSettings settings;
  std::unique_ptr<maildoor::bundle::MessageBase> base;  // the header file open from start-up on

  CallProgress progress;
  // The bundle's message, index and summary files, created by the main flow and closed by the
  // clean-up (or, on an ending without one, as the call unwinds).
  bundle::OpenBundle bundle;
  // The packed archive (a DOS path) from the moment the archiver starts until the caller has it
  // or it is kept for him: the clean-up deletes it with the bundle files.
  std::string unsent_archive;

  // Run by clean_up, after it closed the bundle and the message base and before it deletes the
  // bundle files: each other part that holds files registers how to close or remove them.
  std::vector<std::function<void()>> close_files;
};

}  // namespace maildoor
