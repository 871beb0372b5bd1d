// The sample system's Hudson message base, written as one of its extra writers.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/hudson_writer.h"
#include "tools/sample_system.h"

namespace sample {

// The most messages a base can hold: numbers and text-block numbers are 16-bit.
inline constexpr int kMaxMessages = 65535;

// A few messages in each of the system's areas, some of them to the caller, from `seed`.
std::vector<sample::HudsonMessage> make_messages(uint32_t seed, const System& sys);

// `count` messages (at most kMaxMessages) numbered from 1 over the system's areas: echomail with
// MSGID control lines and reply threads, NetMail from other zones with INTL and MSGID lines,
// private mail to the caller and to others, mail to the caller, a few deleted messages, long
// lines that need wrapping, soft line breaks, and now and then a text of several blocks. The
// texts together stay within the 65536 text blocks a base can address.
std::vector<sample::HudsonMessage> make_messages(uint32_t seed, const System& sys, int count);

// A writer that puts `messages`, in order, into new files MSGHDR.BBS, MSGTXT.BBS and MSGTOIDX.BBS
// in the message-base directory, as sample::HudsonBaseWriter would add them to an empty base,
// written in one piece each so that a base of tens of thousands of messages is quick to make.
ExtraWriter hudson_base(std::vector<sample::HudsonMessage> messages);

}  // namespace sample
