// The call state the caller's menus work on, owned by the main flow, and the helpers the menus
// share: the pause and the saves of the door user record.
#pragma once

#include <cstdint>
#include <string_view>

#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bbsdata/door_user_file.h"
#include "maildoor/bbsdata/setup_file.h"

namespace maildoor {
struct Caller;
}

namespace maildoor::menus {

// What the caller's menus remember from one visit to the next within a call.
struct MenuCallState {
  // The complete list of areas has run in this call; from then on it offers the areas that
  // were open at its first run.
  bool complete_list_ran = false;
};

// What the menus read and change: pieces of the CallState that the main flow (or a test) owns.
// The Caller the menus take is only for talking with the caller, ending the call and what the
// drop file told of the call (its CallFacts).
struct MenuContext {
  bbsdata::DoorUser& user;           // the caller's record, changed in place
  bbsdata::DoorUserFile& user_file;  // where every change is saved
  bbsdata::AreaTable& areas;
  const bbsdata::SetupSettings& setup;  // Limit, and Point for a new user's record
  bool sysop_record;                    // the caller has the SysOp's record's rights
  bool& defaults_accepted;              // the main flow's: no start-number question at pack
  uint16_t& allowance;                  // the main flow's: the most messages this call may pack
  MenuCallState& remembered;            // kept between visits for the rest of the call
};

// "Press <ANY> key to continue...", one key, and a new line.
void pause(Caller& caller);

// Writes the caller's record to the door user file; a file that cannot be written ends the call.
void save_record(Caller& caller, MenuContext& ctx);
// Keeps the areas chosen now as the caller's defaults, saves the record and logs the count.
void save_default_areas(Caller& caller, MenuContext& ctx);

}  // namespace maildoor::menus
