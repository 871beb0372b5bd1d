// The door: brought up from the BBS's hand-over, run for one caller, ended with an exit code.
#include "maildoor/call/caller.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/output.h"
#include "maildoor/call/start_call.h"
#include "maildoor/core/flavour.h"
#include "maildoor/door_main.h"
#include "maildoor/door_steps.h"
#include "maildoor/main_flow.h"
#include "platform/about.h"
#include "platform/line/line.h"

namespace {

constexpr std::string_view kHelp =
    "usage: maildoor            (started by the BBS in the node directory)\n"
    "       maildoor --help | --version\n"
    "The offline-mail door: bundles the caller's new mail, packs and sends it, takes the reply\n"
    "mailbag. It reads DORINFO1.DEF, EXITINFO.BBS, the BBS configuration, DVNSETUP.CFG and\n"
    "DVN_CONF.SYS from the current directory; a drop file with speed 0 makes a local call.\n"
    "Environment: MAILDOOR_LINE (stdio, fd:N, telnet:N or a serial device), MAILDOOR_CONSOLE,\n"
    "MAILDOOR_DRIVES (C=/srv/bbs/c,...), KRNODE, RA, SUPER, TZ. The archivers and the transfer\n"
    "program (PKZIP, PKARC, LHARC, DSZ, mkomv) are found through PATH.\n"
    "The exit code tells the BBS how the call ended; see maildoor(8).\n";

}  // namespace

int main(int argc, char** argv) {
  // No BBS passes a lone option, so only then is it one; otherwise the arguments are only counted.
  if (auto code =
          platform::answer_about(argc, argv, true, "maildoor", maildoor::kDoorVersion, kHelp))
    return *code;
  platform::install_hangup_signals();
  maildoor::SignalKeysOff break_checking_off;
  maildoor::BbsStartupSteps steps;
  return maildoor::run_door(argc, steps, maildoor::run_main_flow);
}
