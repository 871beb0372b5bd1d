// The caller's choice of message areas ("groups" on screen): the allowance of the call, the
// complete list, adding and deleting by number, and keeping the choice as the caller's defaults;
// with the two area listings that the main flow shows too.
#pragma once

#include <cstdint>
#include <string>

#include "maildoor/bbsdata/area_table.h"
#include "maildoor/menus/menu_context.h"

namespace maildoor {
struct Caller;
}

namespace maildoor::bundle {
class Summary;
}

namespace maildoor::menus {

// The messages a call may pack and the text that introduces the figure.
struct Allowance {
  std::string text;     // "As SysOp, ", "At 2400 Baud, with " and the like
  bool sysop = false;   // no minutes are shown
  long minutes = 0;     // the minutes left
  int64_t shown = 0;    // rate x minutes in full, or Limit for the SysOp
  bool capped = false;  // the figure shown was above Limit (a negative one counts as above)
  uint16_t allowance = 0;
};

// The allowance for a call at `baud` with `minutes_left` (drop-file text), capped to `limit`
// (compared as unsigned); the SysOp's record (0) gets the limit itself.
Allowance allowance_for(bool sysop_record, uint32_t baud, const std::string& minutes_left,
                        int16_t limit);

// Shows the allowance, offers the complete list, adding or deleting, and asks whether to keep
// the choice as the caller's defaults. Returns to the configuration menu; Ctrl-C at a question
// ends the call with 255.
void area_selection(Caller& caller, MenuContext& ctx);

// Lists the areas with a tag and default_selection set, four to a line, pausing after every
// 72; with `summary` also writes their tags into the summary file (its heading is the caller's).
// Returns the number listed.
int list_default_groups(Caller& caller, const bbsdata::AreaTable& areas, bundle::Summary* summary);

// Lists the areas with a tag and default_selection clear, given the screen lines in use, pausing
// before the screen fills. Returns the number listed.
int list_unselected_groups(Caller& caller, const bbsdata::AreaTable& areas, int lines_in_use);

}  // namespace maildoor::menus
