// How the BBS-data steps report an ending, and what they say on the way.
#pragma once

#include <string>
#include <string_view>

#include "maildoor/core/caller_talk.h"
#include "maildoor/core/endings.h"

namespace maildoor::bbsdata {

// An ending at once, without clean-up: show `text` (on the local screen only, or to the caller
// too), then end with `ending`. The door's end_with does both.
struct Fatal {
  maildoor::Ending ending = maildoor::Ending::Declined;
  std::string text;
  bool to_caller = false;
  std::string log_line;  // also written to the system log when not empty
  // The SysOp's diagnostic: what failed and why; when empty the door says what it knows.
  std::string diagnostic;
  bool operator==(const Fatal&) const = default;
  // The exit code of the ending.
  int code() const { return maildoor::exit_code(ending); }
};

// Shows a fatal's text where it belongs; the door calls this just before it exits.
inline void show(const Fatal& f, CallerTalk& out) {
  if (f.to_caller)
    out.send_text(f.text);
  else
    out.local_print(f.text);
}

}  // namespace maildoor::bbsdata
