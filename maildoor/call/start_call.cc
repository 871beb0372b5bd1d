/*
 * Brings a call up in a fixed order: driver, node claim, banner, the steps that fill the new
 * state, then the log. The log comes after load_configuration because that step sets the
 * RemoteAccess path and format it uses.
 */
#include "maildoor/call/start_call.h"

#include "maildoor/call/call_state.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/diagnostics.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/fossil.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/system_log.h"

namespace maildoor {

namespace {

constexpr size_t kIdentLimit = 79;

}  // namespace

std::string fossil_banner(const Caller& caller, const DriverInfo& info) {
  const CallFacts& call = caller.call;
  std::string ident = info.ident.substr(0, std::min(info.ident.size(), kIdentLimit));
  std::string out =
      cformat("%s Found Rev %d.%d FOSSIL Communications Driver\n\r\"%s\"\r\n(Enabled ", call.tag(),
              info.record[2], info.record[3], ident.c_str());
  // The port counts from zero, so port 0 is shown as COM1.
  out += call.local() ? std::string("Local Access)\n\n\r")
                      : cformat("Port = COM%d:)\n\n\r", call.port + 1);
  return out;
}

std::unique_ptr<CallState> start_call(Caller& caller, StartupSteps& steps) {
  CallFacts& call = caller.call;
  auto state = std::make_unique<CallState>();
  // Set before fossil_start, which can already end the call, so that clean_up finds the state.
  caller.state = state.get();
  fossil_start(caller);
  steps.claim_node(caller);
  DriverInfo info = caller.fossil.driver_info();
  send_text(caller, "\x1b[0;1;33;40m\x1b[2J");
  local_print(caller, fossil_banner(caller, info));

  steps.read_exit_information(caller, *state);
  call.security_level = static_cast<uint16_t>(decimal_value(call.security_text));
  steps.load_configuration(caller, *state);
  steps.read_setup(caller, *state);
  check_drive_map(caller, *state);
  open_system_log(caller);
  // SysOpOut survives only for a sysop at baud 0; emptied in every other case, it makes clean_up
  // delete the loose bundle files.
  if (!(call.caller_is_sysop && call.baud == 0)) state->settings.SysOpOut.clear();
  return state;
}

}  // namespace maildoor
