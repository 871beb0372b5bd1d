// The door: brought up from the BBS's hand-over, run for one caller, ended with an exit code.
#include "maildoor/console/endings.h"
#include "maildoor/console/output.h"
#include "maildoor/console/start_call.h"
#include "maildoor/door.h"
#include "maildoor/door_main.h"
#include "maildoor/door_steps.h"
#include "maildoor/main_flow.h"
#include "platform/line.h"

int main(int argc, char** argv) {
  (void)argv;  // the arguments are only counted
  platform::install_hangup_signals();
  maildoor::SignalKeysOff break_checking_off;
  maildoor::BbsStartupSteps steps;
  return maildoor::run_door(argc, steps, maildoor::run_main_flow);
}
