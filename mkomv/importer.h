// Importing reply packets: each packet unpacked and split, each reply checked and posted once,
// under the base's lock, with one line for the SysOp per reply posted or refused and one for the
// packet; then the packet renamed so that the SysOp sees it was done (BBSID.IMP) or set aside
// (BBSID.BAD), never over a file of that name (then .I01 .. .I99, .B01 .. .B99).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mkomv/hudson_poster.h"
#include "mkomv/rep_archive.h"
#include "mkomv/reply_checks.h"
#include "platform/programs/programs.h"

namespace mkomv {

// The exit codes of mkomv, worst last; a run reports the worst of its packets.
enum class Outcome : int {
  posted = 0,        // every reply posted, or posted before
  some_refused = 1,  // replies refused; the others posted
  usage = 2,
  nothing = 3,         // no reply packet to import
  packet_refused = 4,  // a packet refused whole and set aside
  bbs_files = 5,       // the BBS's files could not be read
  base_failed = 6,     // the message base could not be written
};

// Where the lines for the SysOp go: standard output and the system log.
class Report {
 public:
  virtual ~Report() = default;
  virtual void line(std::string_view text) = 0;
};

struct ImportSettings {
  std::string bbsid;        // the board's, as its QWK packets and their replies carry it
  std::string header_path;  // host path of MSGHDR.BBS
  std::string date, time;   // "MM-DD-YY", "HH:MM": the posts' time
  bool dry_run = false;     // report what would be posted; change nothing
  WriteHook hook;           // after every write (the tests' kill)
  UnpackLimits limits;
};

// Imports the packet at `host_path`.
Outcome import_packet(const std::string& host_path, const Board& board,
                      const ImportSettings& settings, platform::Programs& programs, Report& report);

// The name a packet is renamed to: `stem` and the first of the extensions that is free.
std::string set_aside_name(const std::string& host_path, bool imported);

}  // namespace mkomv
