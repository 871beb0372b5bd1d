// The transfer adapter: DSZ command lines carried out by lrzsz on standard input and output.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dosfiles.h"

namespace adapters {

inline constexpr const char* kDszUsage =
    "usage: DSZ [CON] handshake on|both [restrict] estimate 0 BAUD "
    "sz|sx [-k]|sb [-k] FILE | rz | rx [-k] FILE | rb [-g] [FILE]";

// One lrzsz run.
struct Transfer {
  std::string program;
  std::vector<std::string> args;
};

// The lrzsz run for a DSZ command line (argv[1..]), or nullopt for one it does not take,
// including a FILE that begins with "-". `paths` place the file to send.
std::optional<Transfer> plan_transfer(const std::vector<std::string>& args,
                                      const platform::DosPaths& paths);

}  // namespace adapters
