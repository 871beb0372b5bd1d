// The BBS's own configuration as the door reads it: CONFIG.RA with MESSAGES.RA on a
// RemoteAccess system, CONFIG.BBS elsewhere, and the area tags of AREAS.BBS.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "formats/bbs_config.h"
#include "formats/ra250.h"
#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bbsdata/door_io.h"
#include "platform/files/dos_paths.h"

namespace maildoor::bbsdata {

// Which layouts the BBS's files have: the older one, or RemoteAccess 2.50's (RemoteAccess 2.x,
// EleBBS), told apart by CONFIG.RA's version word.
enum class Generation { older, ra250 };

// How this call reaches the BBS's files: the DOS paths, which system it is and where that
// keeps them, and whose records to read (filled by start-up).
struct BbsAccess {
  const platform::DosPaths* paths = nullptr;
  bool ra_system = false;
  std::string system_dir;  // from the RA variable; empty when not set
  bool sharing = false;
  bool ansi = false;
  std::string caller_name;
  std::string flavour_tag = "DVN";  // KVN, MVN or DVN
  Generation generation = Generation::older;
  std::string exit_info_path = "EXITINFO.BBS";  // DOS path; the system directory's on a
                                                // RemoteAccess 2.50 system without MultiLine
  bool config_read = false;  // a RemoteAccess system's CONFIG.RA was found and read at start-up
};

// What start-up learns of the host before it reads the exit information.
struct HostLayout {
  Generation generation = Generation::older;
  std::string exit_info_path = "EXITINFO.BBS";
  std::string log_path;  // CONFIG.RA's log file, for reporting a layout fault; empty without it
  uint8_t log_style = 0;
  bool config_read = false;    // CONFIG.RA was found and read
  std::optional<Fatal> fault;  // the layout fits neither generation
};

// A file whose layout fits neither generation, or not the configuration's: shown to the caller
// and the local screen and logged, ending the door with `code` before anything is written.
Fatal layout_fault(const BbsAccess& call, maildoor::Ending ending, std::string_view what);

// The ending of a RemoteAccess system whose CONFIG.RA cannot be found or read.
Fatal config_ra_missing();

// Tells the generation from CONFIG.RA (current directory, then system_dir) on a RemoteAccess
// system; older when there is none to read (loading the configuration reports that). A CONFIG.RA
// that says 2.50 but is not 6331 bytes is a fault ending with 86.
HostLayout detect_host_layout(const BbsAccess& call);

// The configuration kept for the whole call.
struct BbsSystem {
  bool ra_system = false;
  Generation generation = Generation::older;
  formats::RaConfig ra;        // with ra_system; the paths and log fields for either generation
  formats::Ra250Config ra250;  // with Generation::ra250
  formats::BbsConfig bbs;      // without ra_system
  uint16_t bbs_zone = 0;
  uint16_t bbs_net = 0;
  uint16_t bbs_node = 0;

  // The BBS system directory and the message-base directory, each ending in a backslash; "\"
  // (the root of the current drive) when the configuration names none.
  std::string system_dir() const;
  std::string msgbase_dir() const;
  // Entry k of the CONFIG.RA address table (zero without ra_system or beyond the table).
  formats::FidoAddress address(size_t k) const;
  // The start value of netmail_board: CONFIG.BBS's NetMail board, or 0 with ra_system.
  int netmail_board_start() const;
  // Whether the BBS keeps LASTREAD.BBS (always with ra_system).
  bool lastread_in_use() const;
};

// Reads CONFIG.RA (current directory, then system_dir) or CONFIG.BBS (current directory only)
// and takes the BBS's main address. Fails with 86 or 85 when the file cannot be opened.
std::expected<BbsSystem, Fatal> load_configuration(const BbsAccess& call);
// The same into a default-made `sys` where it lies (some 35 KB: one copy, not one per caller on
// the stack); on a failure `sys` may hold part of what was read.
std::expected<void, Fatal> load_configuration(const BbsAccess& call, BbsSystem& sys);

// Fills the names and read permissions of areas 1..200 from MESSAGES.RA (current directory, then
// the BBS system directory; 84 when neither opens, or when its size does not fit the
// configuration's generation) or from CONFIG.BBS's area records. Areas past the end of a short
// older-layout MESSAGES.RA, and areas no RemoteAccess 2.50 record names, are left empty.
std::expected<void, Fatal> load_area_definitions(const BbsAccess& call, const BbsSystem& sys,
                                                 AreaTable& areas);

// Empties every tag, then takes the tags of AREAS.BBS (current directory, the BBS system
// directory, the message-base directory). A missing file leaves the tags empty.
void load_area_tags(const BbsAccess& call, const BbsSystem& sys, AreaTable& areas,
                    CtrlZ ctrl_z = CtrlZ::is_data);

}  // namespace maildoor::bbsdata
