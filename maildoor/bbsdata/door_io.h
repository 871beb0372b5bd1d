// What the BBS-data steps need of the door's console and log, and how they report an ending.
#pragma once

#include <string>
#include <string_view>

namespace bbsdata {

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

// Exit codes of the endings that the BBS-data steps ask for.
inline constexpr int kExitUsersBbs = 18;
inline constexpr int kExitDoorUserFile = 83;
inline constexpr int kExitMessagesRa = 84;
inline constexpr int kExitConfigBbs = 85;
inline constexpr int kExitConfigRa = 86;
inline constexpr int kExitExitInfo = 98;

// An ending at once, without clean-up or log line: show `text` (on the local screen only, or to
// the caller too), then exit with `code`. The door's ending does both.
struct Fatal {
  int code = 0;
  std::string text;
  bool to_caller = false;
  std::string log_line;  // also written to the system log when not empty
  bool operator==(const Fatal&) const = default;
};

// Shows a fatal's text where it belongs; the door calls this just before it exits.
inline void show(const Fatal& f, DoorOutput& out) {
  if (f.to_caller)
    out.send_text(f.text);
  else
    out.local_print(f.text);
}

}  // namespace bbsdata
