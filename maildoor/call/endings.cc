#include "maildoor/call/endings.h"

#include "maildoor/call/door.h"
#include "maildoor/call/system_log.h"

namespace maildoor {

void end_call(Door& door, Ending e) {
  const EndingInfo& info = ending_info(e);
  if (info.clean_up) clean_up(door);
  throw CallEnded{info.code};
}

void end_at_once(Ending e) { throw CallEnded{exit_code(e)}; }

}  // namespace maildoor
