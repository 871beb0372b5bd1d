// The terminfo database, apart from the screen code: its header defines macros by the names of
// every capability.
#pragma once

namespace omusered {

// Whether the terminfo database has the terminal type of TERM, for standard output; nothing is
// kept of the look-up.
bool terminal_type_known();

}  // namespace omusered
