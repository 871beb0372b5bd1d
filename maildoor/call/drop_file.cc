#include "maildoor/call/drop_file.h"

#include <algorithm>

namespace maildoor {

void apply_drop_file(const DropFile& d, CallFacts& call) {
  call.sysop_name = full_name(d.sysop_first, d.sysop_last);
  call.caller_first = d.caller_first;
  call.caller_name = full_name(d.caller_first, d.caller_last);
  call.baud = d.speed > 0 ? static_cast<uint32_t>(std::min(d.speed, 0xFFFFFFFFL)) : 0;
  call.ansi = d.ansi;
  call.security_text = d.security_text;
  call.minutes_left = d.minutes_left;
  call.port = call.baud == 0 ? kLocalPort : static_cast<uint8_t>(d.com_port - 1);
}

}  // namespace maildoor
