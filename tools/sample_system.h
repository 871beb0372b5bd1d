// Builds a sample BBS system on disk, every file the door kit reads, from a compact description:
// for tests, for a first trial of the door and for benchmarks. Each file is written through the
// record codecs of formats/, so a layout lives in one place.
//
// The layout under the chosen folder, which stands for drive C: (MAILDOOR_DRIVES=C=<folder>):
//   NODE1\   the node's directory, where the BBS starts the door: DORINFO1.DEF, EXITINFO.BBS, and
//            without RemoteAccess also CONFIG.BBS, USERS.BBS, LASTREAD.BBS, AREAS.BBS,
//            DVNSETUP.CFG and DVN_CONF.SYS
//   RA\      with RemoteAccess, the system directory (RA=C:\RA\): CONFIG.RA, MESSAGES.RA,
//            USERS.BBS, AREAS.BBS, DVNSETUP.CFG, DVN_CONF.SYS
//   MSGBASE\ with RemoteAccess, the message-base directory: LASTREAD.BBS (and the Hudson base)
//   FILES\   the file areas, one folder each with its FILES.BBS catalogue (FLSEARCH.DVN lists
//            them and lies beside DVNSETUP.CFG)
//   OUT\     with the SysOp's unpacked output, where the bundle is left (SysOpOut C:\OUT\)
//
// A RemoteAccess 2.50 system (ra250) is laid out as the RemoteAccess one, with the newer record
// layouts, and with the hand-over as EleBBS makes it: lower-case dorinfo1.def and exitinfo.bbs
// with LF line ends, exitinfo.bbs in the node directory (in RA\ without MultiLine), the speed
// 115200. Record 0 of its USERS.BBS is whoever signed up first; the SysOp's record comes last.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "formats/bbs_config.h"
#include "formats/door_user.h"

namespace sample {

struct Area {
  int number = 0;  // 1..200
  std::string name;
  std::string tag;  // for AREAS.BBS; empty: no line
  uint8_t kind = 0;
  uint16_t read_level = 0;
  std::array<uint8_t, 4> read_flags{};
  uint8_t aka = 0;
};

struct BbsUser {
  std::string name;
  uint16_t high_read = 0;
  std::array<uint8_t, 4> flags{};
  std::string last_call_date = "01-01-90";  // mm-dd-yy
};

struct DoorUser {
  std::string name;
  int16_t point = 0;
  std::vector<int> default_areas;  // empty: no saved defaults
  uint8_t options = formats::kOptionNamedMailbags;
  formats::Packer packer = formats::Packer::none;
  formats::Protocol protocol = formats::Protocol::ask;
};

// Where the pieces of a written system are.
struct Layout {
  std::string root;     // drive C:
  std::string node;     // the node directory (the door's current directory)
  std::string system;   // the BBS system directory (RemoteAccess) or the node directory
  std::string msgbase;  // the message-base directory (RemoteAccess) or the node directory
  std::string drives;   // the MAILDOOR_DRIVES value
  std::string ra;       // the RA value, empty without RemoteAccess
  std::string files;    // the folder of the file areas (C:\FILES)
};

struct System;
// A writer of further files (the Hudson base, TARVO.BBS, FLSEARCH.DVN and file areas), run after
// the BBS files; it returns an error text on failure.
using ExtraWriter = std::function<std::expected<void, std::string>(const System&, const Layout&)>;

struct System {
  bool ra = false;
  bool ra250 = false;       // with ra: the RemoteAccess 2.50 layouts
  bool multi_line = true;   // ra250: CONFIG.RA's MultiLine
  bool unix_paths = false;  // ra250: CONFIG.RA names its directories as Unix paths, as EleBBS does
  bool remote = false;      // a remote call on COM1 at `baud`; otherwise local
  uint32_t baud = 2400;
  bool ansi = true;
  std::string bbs_name = "Sample Board";
  std::string sysop = "Sam Sysop";  // first and last name, one blank
  uint16_t security_level = 100;
  uint16_t minutes_left = 60;
  formats::FidoAddress address{2, 280, 1};
  std::vector<formats::FidoAddress> akas;  // RemoteAccess address table entries 1..
  uint16_t netmail_board = 1;              // CONFIG.BBS's NetMail board
  bool lastread_in_use = true;             // CONFIG.BBS byte 805
  std::vector<Area> areas;
  std::vector<BbsUser> users;        // USERS.BBS; record 0 is the SysOp
  uint16_t caller = 1;               // the caller's record in USERS.BBS
  std::vector<DoorUser> door_users;  // DVN_CONF.SYS, sorted on writing; none: no file
  bool door_file = true;             // write DVN_CONF.SYS (with just the sentinels when empty)
  std::vector<std::string> setup_lines = {"; The sample board's setup", "BBSID SAMPLE", "NetMail 1",
                                          "Limit 995"};  // DVNSETUP.CFG
  std::vector<ExtraWriter> extras;
};

// What a made system should be like; everything else comes from the seed.
struct Options {
  uint32_t seed = 1;
  bool ra = false;
  bool ra250 = false;       // a RemoteAccess 2.50 system (implies ra)
  bool unix_paths = false;  // with ra250: Unix paths in CONFIG.RA and RA, no drive map
  bool remote = false;
  uint32_t baud = 2400;  // the line speed of a remote call
  int messages = -1;     // the size of the Hudson base; -1: a few in every area; 0: no base
  int last_read = -1;    // the caller's last message read; -1: the newest fifth of the base is new
  std::string caller;    // the caller's name; empty: one made from the seed
  bool caller_is_sysop = false;  // the SysOp calls (record 0 of USERS.BBS)
  bool new_caller = false;       // the caller has no record in DVN_CONF.SYS yet
  bool detail = false;           // the caller's option switch D (detail display) is on
  bool sysop_out = false;        // the setup sends the SysOp's bundle, unpacked, to the folder OUT
  bool qwk = false;              // the setup has QWK and the caller's QWK switch is on
  int extra_door_users = 0;      // more users in DVN_CONF.SYS, for a file of realistic size
  std::vector<std::string> setup_lines;  // added to DVNSETUP.CFG
};

// A system made from `options`: the same options always give the same files. The caller has new
// mail waiting (unless there is no base) and, unless new to the door, saved default areas.
// The system comes with its extra writers: the Hudson base, the bulletin TARVO.BBS, and the file
// areas with FLSEARCH.DVN, some of whose files are newer than the caller's last call.
System make_system(const Options& options);

// make_system with the given seed, kind and call, and everything else as by default.
System make_system(uint32_t seed, bool ra, bool remote);

// Writes the system under `dir` (created when missing).
std::expected<Layout, std::string> write_system(const System& sys, const std::string& dir);

}  // namespace sample
