// The door's single output path: the local screen and, on a remote call, the caller.
#pragma once

#include <string>
#include <string_view>

#include "maildoor/core/cformat.h"

namespace maildoor {

struct Caller;
struct CallFacts;

// Shows `text` locally and sends it to a remote caller in one transmit, testing the carrier
// before and after it; does not return when the carrier is lost. Stops at a zero byte.
void send_text(Caller& caller, std::string_view text);

// Sends the colour command "\e[%dm"; the caller decides whether the caller takes ANSI.
void send_colour(Caller& caller, int code);

// The colour command, for a caller who takes ANSI colour only.
void colour(Caller& caller, int code);

// One of the door's own texts with its colours marked: "[n]" or "[n;m;...]" is the sequence
// "\e[n;m;...m" for a caller who takes ANSI and nothing for another; the rest is sent as it
// is, each run in its own send_text. A caller's or the BBS's text is never marked, so that a
// name holding "[1]" stays a name: it goes through send_text.
void send_marked(Caller& caller, std::string_view marked);

// Text for the local console only, in its direct output, never to the modem; "\n" is a
// new line as on standard output.
void local_print(Caller& caller, std::string_view text);

// The status bar's 79 columns for the call as it stands.
std::string status_bar_text(const CallFacts& call, int point);

// Redraws the status row in yellow on blue and keeps later text above it.
void draw_status_bar(Caller& caller);

// Keeps the cursor off the last row of the text area by moving the text area up.
void status_row_guard(Caller& caller);

}  // namespace maildoor
