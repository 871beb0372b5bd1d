// What start-up loads of the call and the main flow keeps for it: returned by start_call, owned
// by the main flow, and handed out in pieces (the menus', the pack's and the transfers' contexts).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bbsdata/bbs_system.h"
#include "maildoor/bbsdata/door_io.h"
#include "maildoor/bbsdata/door_user_file.h"
#include "maildoor/bbsdata/setup_file.h"
#include "maildoor/bundle/message_base.h"
#include "maildoor/bundle/open_bundle.h"
#include "maildoor/call/call_progress.h"

namespace maildoor {

struct CallState {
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
};

}  // namespace maildoor
