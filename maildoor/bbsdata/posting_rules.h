// The BBS's rules for posting, for the reply importer: each area's write permissions and kind,
// and the writer's own USERS.BBS record, found where the door finds those files.
#pragma once

#include <array>
#include <cstdint>
#include <expected>

#include "formats/posting_rules.h"
#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bbsdata/bbs_system.h"
#include "maildoor/bbsdata/door_io.h"

namespace maildoor::bbsdata {

using PostingRulesTable = std::array<formats::AreaPostingRules, kAreaCount + 1>;

// Areas 1..200 from CONFIG.BBS's area records, or from MESSAGES.RA (current directory, then the
// BBS system directory; 84 when neither opens), in either generation; an area no record
// describes keeps rules that let nobody below level 65535 write.
std::expected<PostingRulesTable, Fatal> load_posting_rules(const BbsAccess& call,
                                                           const BbsSystem& sys);

// The writer's USERS.BBS record (searched as the door searches it; 18 when the file cannot be
// opened, or when the record is not in it).
std::expected<formats::WriterRecord, Fatal> read_writer_record(const BbsAccess& call,
                                                               const BbsSystem& sys,
                                                               uint16_t user_record_number);

}  // namespace maildoor::bbsdata
