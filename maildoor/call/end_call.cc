/*
 * Ends a call by throwing CallEnded with the exit code, after the diagnostics are said and any
 * clean-up is done.
 */
#include "maildoor/call/end_call.h"

#include "maildoor/call/call_state.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/diagnostics.h"
#include "maildoor/call/system_log.h"

namespace maildoor {

void end_call(Caller& caller, Ending e, std::string_view diagnostic) {
  const EndingInfo& info = ending_info(e);
  if (!diagnostic.empty()) diagnose(caller, diagnostic);
  // Must come before the clean-up, which closes the log.
  flush_pending_log(caller);
  if (info.clean_up) clean_up(caller);
  throw CallEnded{info.code};
}

void end_at_once(Ending e) { throw CallEnded{exit_code(e)}; }

void end_with(Caller& caller, const bbsdata::Fatal& fatal, FatalLog log) {
  bbsdata::show(fatal, caller.out);
  if (log == FatalLog::write && !fatal.log_line.empty() && try_open_system_log(caller))
    write_log(caller, fatal.log_line);
  // The failure's own diagnostic wins; otherwise the files tried are listed, which gives nothing
  // for endings without files.
  std::string why =
      fatal.diagnostic.empty() ? explain_ending(caller, fatal.ending) : fatal.diagnostic;
  // A failure with its own log line sends the diagnostic to the channel only.
  if (!why.empty())
    diagnose(caller, why, fatal.log_line.empty() ? DiagnosticLog::write : DiagnosticLog::skip);
  flush_pending_log(caller);
  // Once the call has written its bundle, no ending leaves it behind.
  if (caller.state && caller.state->bundle.created()) clean_up(caller);
  end_at_once(fatal.ending);
}

}  // namespace maildoor
