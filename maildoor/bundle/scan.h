// The two walks over MSGHDR.BBS: the header scan before the main menu, which counts the new
// messages per area and lists the mail addressed to the caller, and the pack scan, which selects
// the messages of the bundle; between them the area check closes the areas the caller may not
// read.
//
// Both walks test each header where it lies in the message base, cheapest test first, and
// decode only the headers the pack takes; the sender's name is compared as if blank-filled, so
// the header the base holds stays what the pack scan's read marks are noted from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/door_user.h"
#include "formats/hudson.h"
#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bundle/bundle_writer.h"
#include "maildoor/bundle/message_base.h"
#include "maildoor/bundle/summary.h"
#include "maildoor/core/caller_talk.h"

namespace maildoor::bundle {

// What the scans need to know of the caller.
struct ScanCaller {
  std::string caller_name;
  bool caller_is_sysop = false;
  uint16_t security_level = 0;
  uint32_t baud = 0;               // 0 on a local call
  bool sysop_record = true;        // the rights of the SysOp's record, which reads everything
  std::array<uint8_t, 4> flags{};  // the caller's access flags, groups A to D
  uint8_t options = 0;             // the door user record's option switches

  // Switch S: mail to the caller is taken from areas outside the selection too.
  bool search_outside() const { return (options & formats::kOptionNoOutsideSearch) == 0; }
  bool detail_switch() const { return (options & formats::kOptionDetail) != 0; }
  bool pack_own() const { return (options & formats::kOptionPackOwn) != 0; }
};

// The sender's name test: `from_name` blank-filled to 24 characters agrees, without regard to
// case, with `caller_name` over the longer of the two names' lengths.
bool from_names_caller(formats::Bytes from_name, std::string_view caller_name);

// True when the area number has entries in the per-area tables (0..200).
constexpr bool in_area_table(int board) { return board >= 0 && board <= bbsdata::kAreaCount; }

struct HeaderScanResult {
  uint16_t total_new = 0;       // headers numbered at or above the start in the whole base
  unsigned to_you_listed = 0;   // messages to the caller that were listed
  int64_t resume_position = 0;  // just after the first header numbered at or above the start
};

// The header scan: fills new_count of every area, lists the new mail addressed to the caller on
// the screen and in the summary (section 3), and waits for ENTER when it listed any.
HeaderScanResult header_scan(maildoor::bundle::MessageBase& base, bbsdata::AreaTable& areas,
                             const ScanCaller& caller, uint16_t start_number, Summary& summary,
                             CallerTalk& console);

// The area check: opens every area 1..200 the caller may read and closes the others (name, tag,
// count and open entry emptied). A saved default area that is closed is dropped from the
// selection and from `record`, with a message. Returns the new messages in the open areas.
uint16_t area_check(bbsdata::AreaTable& areas, const ScanCaller& caller,
                    formats::DoorUserRecord& record, CallerTalk& console);

struct PackScanStart {
  uint16_t start_number = 0;
  uint16_t first_start = 0;  // the start number the header scan used
  unsigned allowance = 0;
  bool start_changed = false;   // the caller typed a different start number at the pack
  int64_t resume_position = 0;  // from the header scan
};

struct PackScanResult {
  unsigned scanned_count = 0;
  unsigned packed_count = 0;
  unsigned to_you_count = 0;
  unsigned unmarked_count = 0;  // packed messages whose read mark could not be noted
};

// The pack scan: hands every selected message to the writer and notes its read mark in the base
// (written only when the pack applies the marks), until the base ends or the allowance is
// reached, showing its progress. The areas to pack are those whose open entry is set.
PackScanResult pack_scan(maildoor::bundle::MessageBase& base, const bbsdata::AreaTable& areas,
                         const ScanCaller& caller, const PackScanStart& start, PacketWriter& writer,
                         CallerTalk& console);

}  // namespace maildoor::bundle
