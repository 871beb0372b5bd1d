// Start-up's first half: the command line, the environment and the drop file fill CallFacts.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "maildoor/bbsdata/drop_files.h"
#include "maildoor/call/call_info.h"
#include "maildoor/call/end_call.h"

namespace maildoor {

// An environment variable's value, or nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

inline constexpr size_t kSystemDirLimit = 65;
inline constexpr size_t kNodeTextLimit = 8;

// What the environment says about the node, the BBS and the flavour. `config_ra_exists` is
// asked only when RA is not set.
void read_environment(const EnvLookup& env, const std::function<bool()>& config_ra_exists,
                      CallFacts& call);

// The drop file as read from the disk: its bytes, or nullopt when it cannot be opened.
using DropFileBytes = std::optional<std::span<const std::byte>>;

// A start-up failure before there is a console: the local message and the ending.
struct HandOverFailure {
  Ending ending;
  std::string message;
};

// Fills CallFacts from the argument count, the sharing test, the environment and the drop file,
// a file of the row `kind` of the drop-file table. The screen rows are the console's business.
std::expected<CallFacts, HandOverFailure> read_hand_over(
    int argc, bool sharing, const EnvLookup& env, const std::function<bool()>& config_ra_exists,
    DropFileBytes drop_file, const bbsdata::DropFileKind& kind = bbsdata::kDropFiles[0]);

}  // namespace maildoor
