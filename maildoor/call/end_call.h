// The one way a call ends: the clean-up when the ending asks for it, then back to main.
#pragma once

#include <string_view>

#include "maildoor/bbsdata/door_io.h"
#include "maildoor/core/endings.h"

namespace maildoor {

struct Caller;

// Thrown by end_call and caught only by main, so that destructors close files and restore the
// terminal on the way out.
struct CallEnded {
  int code;
};

// Ends the call: runs the clean-up when the ending is an orderly one, then unwinds to main.
// The ending's log line and message come first, from the caller; `diagnostic`, when given, is
// said to the SysOp (see diagnostics.h) before the clean-up.
[[noreturn]] void end_call(Caller& caller, Ending e, std::string_view diagnostic = {});

// Ends without the clean-up and without a log line: start-up failures before there is a call
// to clean up, and endings whose clean-up has already run.
[[noreturn]] void end_at_once(Ending e);

// Whether a failure's log line goes to the system log as the call ends.
enum class FatalLog { write, skip };

// Ends on a failure that a lower layer returned: its text where it belongs, its log line when
// `log` asks for it and the log opens, its diagnostic (the failure's own, or the files its
// ending tried), then the ending at once (these endings run no clean-up).
[[noreturn]] void end_with(Caller& caller, const bbsdata::Fatal& fatal,
                           FatalLog log = FatalLog::write);

}  // namespace maildoor
