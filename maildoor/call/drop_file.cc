/*
 * Copies the drop file fields chosen by `sets` into the call facts and leaves the others as they
 * were.
 */
#include "maildoor/call/drop_file.h"

#include <algorithm>

namespace maildoor {

void apply_drop_file(const DropFile& d, CallFacts& call, uint32_t sets) {
  using namespace bbsdata;
  if (sets & kDropSysopName) call.sysop_name = full_name(d.sysop_first, d.sysop_last);
  if (sets & kDropCallerName) {
    call.caller_first = d.caller_first;
    call.caller_name = full_name(d.caller_first, d.caller_last);
  }
  if (sets & kDropSpeed)
    call.baud = d.speed > 0 ? static_cast<uint32_t>(std::min(d.speed, 0xFFFFFFFFL)) : 0;
  if (sets & kDropAnsi) call.ansi = d.ansi;
  if (sets & kDropSecurity) call.security_text = d.security_text;
  if (sets & kDropMinutesLeft) call.minutes_left = d.minutes_left;
  // The port comes last because it depends on the speed: baud 0, set just now or earlier, forces a
  // local call. Otherwise ports count from zero, so COM2 is stored as 1.
  if (call.baud == 0) {
    call.port = kLocalPort;
  } else if (sets & kDropComPort) {
    call.port = static_cast<uint8_t>(d.com_port - 1);
  }
}

}  // namespace maildoor
