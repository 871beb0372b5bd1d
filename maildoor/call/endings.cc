/*
 * Ends a call by throwing CallEnded with the ending's exit code, so none of these functions
 * returns to its caller; clean-up, or a message and log line, must come before the throw.
 */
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

void end_with(Door& door, const bbsdata::Fatal& fatal, FatalLog log) {
  bbsdata::show(fatal, door.out);
  // The log is opened last in the test, so it stays untouched when there is nothing to write.
  if (log == FatalLog::write && !fatal.log_line.empty() && try_open_system_log(door))
    write_log(door, fatal.log_line);
  end_at_once(fatal.ending);
}

}  // namespace maildoor
