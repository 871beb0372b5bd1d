// The sample system's Hudson message base, written as one of its extra writers.
#pragma once

#include <cstdint>
#include <vector>

#include "maildoor/bundle/hudson_writer.h"
#include "tools/sample_system.h"

namespace sample {

// A few messages in each of the system's areas, some of them to the caller, from `seed`.
std::vector<bundle::HudsonMessage> make_messages(uint32_t seed, const System& sys);

// A writer that puts `messages`, in order, into MSGHDR.BBS, MSGTXT.BBS and MSGTOIDX.BBS in the
// message-base directory.
ExtraWriter hudson_base(std::vector<bundle::HudsonMessage> messages);

}  // namespace sample
