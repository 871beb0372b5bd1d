/*
 * Loads what the BBS allows for posting: a table of rules by area number, and the record of one
 * writer. Both functions choose the source file and record layout from the BBS type and
 * generation, then leave decoding to the formats functions. A file that cannot be found or read
 * comes back as a Fatal, whereas an area without a record merely stays closed.
 */
#include "maildoor/bbsdata/posting_rules.h"

#include <optional>
#include <vector>

#include "formats/bbs_config.h"
#include "formats/bbs_users.h"
#include "formats/ra250.h"
#include "maildoor/bbsdata/bbs_paths.h"
#include "platform/files/dos_file.h"

namespace maildoor::bbsdata {
namespace {

formats::AreaPostingRules closed_area() {
  formats::AreaPostingRules r;
  r.write_level = 0xFFFF;
  r.kinds = formats::kKindsReadOnly;
  return r;
}

// Shared by the three ways the lookup can fail: no file found, file not opened, record not read
// whole.
Fatal users_missing() {
  return Fatal{maildoor::Ending::NoUsersFile,
               "\r\n**ERROR 18** Unable to Open USERS.BBS - Program Terminated\r\n", true};
}

}  // namespace

std::expected<PostingRulesTable, Fatal> load_posting_rules(const BbsAccess& call,
                                                           const BbsSystem& sys) {
  PostingRulesTable table;
  // Everything starts closed, so the loops below need only fill in areas that have a record. Slot
  // 0 is no area and stays closed.
  table.fill(closed_area());
  if (!sys.ra_system) {
    // The table is indexed by area number, the configuration's array from 0: area 1 comes from
    // areas[0].
    for (int n = 1; n <= kAreaCount; ++n)
      table[static_cast<size_t>(n)] =
          formats::bbs_area_posting_rules(sys.bbs.areas[static_cast<size_t>(n - 1)].raw);
    return table;
  }
  auto host = find_first(*call.paths, {"MESSAGES.RA", sys.system_dir() + "MESSAGES.RA"});
  auto bytes = host ? platform::read_file(*host)
                    : std::expected<std::vector<std::byte>, platform::FileError>(
                          std::unexpected(platform::FileError::NotFound));
  if (!bytes)
    return std::unexpected(
        Fatal{maildoor::Ending::NoMessagesRa, "Can't open MESSAGES.RA...", false});
  const formats::Bytes all(*bytes);
  if (sys.generation == Generation::ra250) {
    const size_t size = formats::kRa250MessageAreaSize;
    // Records here carry their own area number in the first two bytes, so position means nothing:
    // a first record numbered 7 fills table[7]. Numbers out of range are skipped, the last of two
    // duplicates wins, and an incomplete record at the end is ignored.
    for (size_t off = 0; off + size <= all.size(); off += size) {
      formats::Bytes rec = all.subspan(off, size);
      uint16_t n = formats::get_u16(rec, 0);
      if (n >= 1 && n <= kAreaCount) table[n] = formats::ra250_area_posting_rules(rec);
    }
    return table;
  }
  const size_t size = formats::kRaMessageAreaSize;
  // In this layout the position is the area number, the first record being area 1. A file of three
  // and a half records fills areas 1 to 3.
  for (size_t n = 1; n <= kAreaCount && n * size <= all.size(); ++n)
    table[n] = formats::ra_area_posting_rules(all.subspan((n - 1) * size, size));
  return table;
}

std::expected<formats::WriterRecord, Fatal> read_writer_record(const BbsAccess& call,
                                                               const BbsSystem& sys,
                                                               uint16_t user_record_number) {
  std::optional<std::string> host =
      call.ra_system ? find_first(*call.paths, {"USERS.BBS", sys.system_dir() + "USERS.BBS",
                                                sys.msgbase_dir() + "USERS.BBS"})
                     : call.paths->find("USERS.BBS");
  if (!host) return std::unexpected(users_missing());
  auto file = platform::File::open_read(*host);
  if (!file) return std::unexpected(users_missing());
  const bool ra250 = sys.generation == Generation::ra250;
  std::vector<std::byte> rec(ra250 ? formats::kRa250UserSize : formats::kBbsUserSize);
  // Record numbers count from 0, so record 2 starts two record sizes into the file. The size must
  // match the generation or the offset lands inside another record.
  auto got = file->read_at(uint64_t{user_record_number} * rec.size(), rec);
  if (!got || *got < rec.size()) return std::unexpected(users_missing());
  return ra250 ? formats::ra250_user_writer(rec) : formats::bbs_user_writer(rec);
}

}  // namespace maildoor::bbsdata
