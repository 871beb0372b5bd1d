// Reading the door user file DVN_CONF.SYS for the editor. Every operation opens the file, reads
// and closes it again, so that the door may use the file in between; the editor's changes go
// through the door's own writer (maildoor/bbsdata/door_user_file.h).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "formats/door_user.h"
#include "omusered/config.h"
#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"

namespace omusered {

// One user of the list and where its record lay in the file when the list was read.
struct UserEntry {
  uint64_t offset = 0;
  formats::DoorUserRecord record;
};

// DVN_CONF.SYS in the current directory, else (RemoteAccess) in the BBS system directory.
std::optional<std::string> find_user_file(const platform::DosPaths& paths, const BbsSystem& system);

// The users between the opening all-zero record and the first record whose point is -1 (the
// closing all-0xFF one) or the end of the file, in file order.
std::expected<std::vector<UserEntry>, platform::FileError> read_user_list(const std::string& host);

// The user's record read again: at the entry's place while that holds the same whole name, else
// wherever the file holds it now (a door has added someone since the list was read); nullopt
// when the file holds the user no more.
std::expected<std::optional<UserEntry>, platform::FileError> reread_user(const std::string& host,
                                                                         const UserEntry& entry);

}  // namespace omusered
