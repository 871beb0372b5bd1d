#include "maildoor/call/end_call.h"

#include "maildoor/call/diagnostics.h"
#include "maildoor/call/door.h"
#include "maildoor/call/system_log.h"

namespace maildoor {

void end_call(Door& door, Ending e, std::string_view diagnostic) {
  const EndingInfo& info = ending_info(e);
  if (!diagnostic.empty()) diagnose(door, diagnostic);
  flush_pending_log(door);
  if (info.clean_up) clean_up(door);
  throw CallEnded{info.code};
}

void end_at_once(Ending e) { throw CallEnded{exit_code(e)}; }

void end_with(Door& door, const bbsdata::Fatal& fatal, FatalLog log) {
  bbsdata::show(fatal, door.out);
  if (log == FatalLog::write && !fatal.log_line.empty() && try_open_system_log(door))
    write_log(door, fatal.log_line);
  std::string why =
      fatal.diagnostic.empty() ? explain_ending(door, fatal.ending) : fatal.diagnostic;
  if (!why.empty())
    diagnose(door, why, fatal.log_line.empty() ? DiagnosticLog::write : DiagnosticLog::skip);
  flush_pending_log(door);
  // Once the call has written its bundle, no ending leaves it behind.
  if (door.bundle.created()) clean_up(door);
  end_at_once(fatal.ending);
}

}  // namespace maildoor
