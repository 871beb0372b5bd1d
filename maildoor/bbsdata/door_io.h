// What the BBS-data steps need of the door's console and log, and how they report an ending.
#pragma once

#include <string>
#include <string_view>

#include "maildoor/core/endings.h"

namespace maildoor::bbsdata {

// The door's output paths as the BBS-data steps use them; the door's console implements it.
class DoorOutput {
 public:
  virtual ~DoorOutput() = default;
  // To the caller and the local screen.
  virtual void send_text(std::string_view text) = 0;
  // A colour command; callers only send it when the caller takes ANSI colour.
  virtual void send_colour(int code) = 0;
  // To the local screen only.
  virtual void local_print(std::string_view text) = 0;
  // One line of the system log (dropped while the log is not open).
  virtual void write_log(std::string_view text) = 0;
};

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
inline void show(const Fatal& f, DoorOutput& out) {
  if (f.to_caller)
    out.send_text(f.text);
  else
    out.local_print(f.text);
}

}  // namespace maildoor::bbsdata
