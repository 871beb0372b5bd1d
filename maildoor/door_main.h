// The door's way from the BBS's hand-over to an exit code, shared by the program's entry.
#pragma once

#include <termios.h>

#include <functional>

namespace maildoor {

struct Caller;
struct CallState;
class StartupSteps;

// Ctrl-Break checking off: the terminal's signal keys stay off while the door runs, and come
// back as they were on every way out.
class SignalKeysOff {
 public:
  SignalKeysOff();
  ~SignalKeysOff();
  SignalKeysOff(const SignalKeysOff&) = delete;
  SignalKeysOff& operator=(const SignalKeysOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// Reads the hand-over, makes the line and the console the call needs, starts the call with
// `steps` and runs `after_start`; returns the exit code of whichever ending came, with the
// files closed and the terminal restored.
int run_door(int argc, StartupSteps& steps,
             const std::function<void(Caller&, CallState&)>& after_start);

}  // namespace maildoor
