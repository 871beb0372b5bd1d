// The door user file DVN_CONF.SYS: one 76-byte record per caller, sorted by name between a 0x00
// and a 0xFF sentinel record. The caller's record is looked up at start-up, kept in memory, and
// written back in place, or added through DVN_CONF.NEW the first time it is saved.
//
// Other nodes use the file at the same time. Every write takes an exclusive lock on the file and
// works on the records as they are under that lock: an addition reads the file, writes the whole
// new file as DVN_CONF.NEW, flushes it and puts it in place with one rename, so a user added by
// another node is never lost and the file is never missing or half-written.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "formats/door_user.h"
#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bbsdata/bbs_system.h"
#include "maildoor/bbsdata/door_io.h"
#include "platform/files/dos_file.h"

namespace maildoor::bbsdata {

inline constexpr int64_t kNotInFile = -1;
inline constexpr int64_t kFileUnreadable = -2;

// The caller's door user record as the door holds it for the call.
struct DoorUser {
  formats::DoorUserRecord record;
  int64_t record_offset = kNotInFile;  // byte offset in the file; negative while not in it
  int64_t record_count = 0;            // records in the file, sentinels included

  bool in_file() const { return record_offset >= 0; }
};

// The caller's name as the file stores it: ASCII letters upper-cased, cut to 35 characters.
std::string door_user_name(std::string_view caller_name);

class DoorUserFile {
 public:
  DoorUserFile(const BbsAccess& call, const BbsSystem& sys);

  // Creates the file with its two sentinels when it is missing. When it cannot be created, gives
  // the SysOp's diagnostic (the file, the host path and why); the call goes on without it.
  std::expected<void, std::string> create_if_missing();

  // Finds the caller's record by the whole name. Not found: a new record in memory, offset -1.
  // A file that will not open: offset -2, a message on the local screen, and no save this call.
  DoorUser look_up(std::string_view caller_name, CallerTalk& out);

  // Sets default_selection of every area from the record's saved defaults; a record without the
  // defaults marker has its area bits cleared first (packer and protocol kept).
  static void load_defaults(DoorUser& user, AreaTable& areas);

  // Writes the caller's record: in place when it is in the file, else added as a new user with a
  // point number (the setup's fixed `point` when given, else the number of records less one).
  // Ends with 83 when the file cannot be opened or rewritten.
  std::expected<void, Fatal> save(DoorUser& user, std::optional<int16_t> fixed_point,
                                  CallerTalk& out);

  // Rebuilds the record's default areas from default_selection (areas 1..199), marks the defaults
  // as saved, saves, and logs the count.
  std::expected<void, Fatal> save_default_areas(DoorUser& user, const AreaTable& areas,
                                                std::optional<int16_t> fixed_point,
                                                CallerTalk& out);

  // The host path of the existing file, if any.
  std::optional<std::string> locate() const;

 private:
  std::expected<void, Fatal> add(DoorUser& user, std::optional<int16_t> fixed_point,
                                 bool assign_point, CallerTalk& out);
  // The DOS path a missing file is created at.
  std::string create_path() const;

  const BbsAccess& call_;
  const BbsSystem& sys_;
};

// The SysOp's edits of the file at a host path, made beside running doors with the doors' lock.
// A user is named by the whole stored name; `hint` is the byte offset where the record lay when
// it was last seen, tried first. Both come back nullopt when the file no longer holds the user.
struct StoredDoorUser {
  uint64_t offset = 0;
  formats::DoorUserRecord record;
};

// Reads the user's record as it is now, under the lock, hands it to `change` and writes the 76
// bytes back in place, so that what a door wrote meanwhile is kept in every field `change` leaves.
std::expected<std::optional<StoredDoorUser>, platform::FileError> update_door_user(
    const std::string& host, std::string_view name, uint64_t hint,
    const std::function<void(formats::DoorUserRecord&)>& change);

// Drops the user's record: the file is rewritten without it through DVN_CONF.NEW and put in place
// with one rename, its order and sentinels kept. Returns the offset the record had.
std::expected<std::optional<uint64_t>, platform::FileError> remove_door_user(
    const std::string& host, std::string_view name, uint64_t hint);

}  // namespace maildoor::bbsdata
