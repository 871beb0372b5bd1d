// The transfer adapter: DSZ command lines carried out by lrzsz on standard input and output.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/dos_paths.h"
#include "platform/programs/programs.h"

namespace adapters {

inline constexpr const char* kDszUsage =
    "usage: DSZ [CON] handshake on|both [restrict] estimate 0 BAUD "
    "sz|sx [-k]|sb [-k] FILE | rz | rx [-k] FILE | rb [-g] [FILE]";

// One lrzsz run.
struct Transfer {
  std::string program;
  std::vector<std::string> args;
  bool receive = false;
};

// The lrzsz run for a DSZ command line (argv[1..]), or nullopt for one it does not take,
// including a FILE that begins with "-". `paths` place the file to send.
std::optional<Transfer> plan_transfer(const std::vector<std::string>& args,
                                      const platform::DosPaths& paths);

// A name for a received file that none of `taken` (the names already in the upload directory)
// equals without regard to case: the name itself when free, else its 8-character stem cut to
// make room for "~N" before the extension (MYBBS.ZXR, MYBBS~1.ZXR, ...), so the importer still
// finds it by its extension. nullopt when no such name is left.
std::optional<std::string> free_name(std::string_view name, const std::vector<std::string>& taken);

// The name a received file is stored under: the sender's when it is a DOS name (a stem of one
// to eight characters and an extension of up to three, of the characters DOS allows) and none
// of the door's own files (MAILDOOR.LCK, DVN_CONF.SYS, DVN_CONF.NEW, DVNSETUP.CFG, FLSEARCH.DVN,
// the *.OMV work files); else "UPLOAD" with the sender's extension when that is one a DOS name may
// have and no work file's, so the importer still finds the mailbag by its extension.
std::string upload_name(std::string_view sent);

struct Stored {
  std::vector<std::string> names;  // under their names in the upload directory
  std::string error;               // what went wrong, empty when every file was stored
};

// Moves every file the receiver wrote into `from` (a fresh directory) into `to` under a free
// name made from its upload_name(), never replacing a file there, and removes `from`.
Stored store_received(const std::string& from, const std::string& to);

// Runs a receive in a fresh directory inside the current one and stores what came; the exit
// code: the receiver's when it failed, 1 when nothing was stored, else 0. Messages go to `err`.
int receive(const Transfer& t, platform::Programs& programs, std::FILE* err);

}  // namespace adapters
