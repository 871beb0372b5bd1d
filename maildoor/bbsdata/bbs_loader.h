// Loading the BBS data at start-up, in its fixed order: the configuration, the area definitions,
// the caller's door user record, the message base statistics, the area tags, the caller's BBS
// user record, and the completion of names and tags.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bbsdata/bbs_system.h"
#include "maildoor/bbsdata/caller_records.h"
#include "maildoor/bbsdata/door_io.h"
#include "maildoor/bbsdata/door_user_file.h"

namespace maildoor::bbsdata {

struct BbsData {
  BbsSystem system;
  DoorUser door_user;
  CallerBbsRecord caller;
  std::vector<std::string> warnings;  // what failed without ending the call, for the SysOp
};

// Opens the message base's header file and takes its statistics, given the configuration (which
// names the message-base directory) and whether the caller has a door user record; returns
// high_number.
using OpenMessageBase =
    std::function<std::expected<uint16_t, Fatal>(const BbsSystem& sys, bool caller_has_record)>;

// Loads everything in order into `areas` (whose names and tags start empty) and the result; the
// first failure ends the loading and is returned for the door to end with.
std::expected<BbsData, Fatal> load_bbs_data(const BbsAccess& call, uint16_t user_record_number,
                                            AreaTable& areas, CallerTalk& out,
                                            const OpenMessageBase& open_message_base);
// The same into a default-made `data` where it lies (some 35 KB: one copy, not one per caller on
// the stack); on a failure `data` may hold part of what was loaded.
std::expected<void, Fatal> load_bbs_data(const BbsAccess& call, uint16_t user_record_number,
                                         AreaTable& areas, CallerTalk& out,
                                         const OpenMessageBase& open_message_base, BbsData& data);

}  // namespace maildoor::bbsdata
