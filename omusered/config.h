// The BBS's configuration as the user editor reads it, through the door's own readers of the
// host's files: the system kind, the BBS directories and the names and tags of message areas 1
// to 200.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bbsdata/bbs_system.h"
#include "platform/files/dos_paths.h"

namespace omusered {

using maildoor::bbsdata::AreaTable;
using maildoor::bbsdata::BbsSystem;
using maildoor::bbsdata::kAreaCount;

struct EditorConfig {
  BbsSystem system;
  AreaTable areas;
};

// A configuration file that cannot be read: the text shown and the exit code.
struct ConfigFailure {
  int exit_code;
  std::string message;
};

// Reads CONFIG.RA (with MESSAGES.RA) or CONFIG.BBS, then AREAS.BBS, and completes names and tags:
// an area with a name and no tag takes the name as it is, CONFIG.BBS's names show each "_" as a
// blank, and AREAS.BBS ends at its first Ctrl-Z. `ra` is the value of the RA environment variable,
// when set.
std::expected<EditorConfig, ConfigFailure> load_bbs_config(const platform::DosPaths& paths,
                                                           std::optional<std::string_view> ra);

// The host path of a BBS file: the bare name in the current directory, then, on a RemoteAccess
// system, in the BBS system directory.
std::optional<std::string> find_bbs_file(const platform::DosPaths& paths, std::string_view name,
                                         const BbsSystem& system);

}  // namespace omusered
