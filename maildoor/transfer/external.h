// The external programs of packing and of the transfers as the door runs them: archivers and the
// importer on the local console, the transfer program on the caller's line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "maildoor/call/end_frames.h"
#include "platform/programs/programs.h"

namespace maildoor {
struct Caller;
}

namespace maildoor::transfer {

// What the caller is told once his transfer program is to start, colours marked.
inline constexpr std::string_view kStartTheTransfer =
    "\r\n\aStart the transfer protocol on your end now...\r\n\n[37]";

// Runs an archiver or the importer in the door's current directory with the local console as its
// keyboard and screen; its exit code, or NotStarted.
std::expected<int, platform::SpawnError> run_on_console(Caller& caller,
                                                        platform::Programs& programs,
                                                        const std::string& name,
                                                        const std::vector<std::string>& args);

// Hands the line over and runs DSZ on it in `host_dir` (the door's own directory when empty):
// the pause before it, FOSSIL 05h, the cleared local screen; true for exit code 0. The line is
// not taken back here.
bool run_transfer(Caller& caller, platform::Programs& programs,
                  const std::vector<std::string>& args, const std::string& host_dir);

// Takes the line back after the transfer program and drops what the caller's end of the transfer
// left on it; a caller who hung up during the transfer ends the call as a lost carrier, and a
// driver that will not start again ends it with 86. From then on the end frames the caller's
// program repeats are no keys (`after` says whether the door sent or received).
void take_line_back(Caller& caller, EndFrames::After after);

// After a failed transfer: tells the caller and asks whether to try again; false when the caller
// answers N (the answer is echoed), true for any other key.
bool ask_try_again(Caller& caller);

// Deletes a file named by a DOS path when it is there.
void delete_dos_file(Caller& caller, std::string_view dos_path);

// True when a file (not a directory) of that DOS path exists.
bool dos_file_exists(Caller& caller, std::string_view dos_path);

}  // namespace maildoor::transfer
