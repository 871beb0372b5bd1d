#include "maildoor/call/diagnostics.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "maildoor/bbsdata/bbs_paths.h"
#include "maildoor/call/call_state.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/fossil.h"
#include "maildoor/call/system_log.h"
#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"
#include "platform/line/line.h"

namespace maildoor {
namespace {

std::string log_text(const Caller& door, std::string_view text) {
  return std::string(door.call.tag()) + std::string(kDiagnosticLogMark) + std::string(text);
}

// A message-base file is looked for here, then (on RemoteAccess) in the message-base directory.
std::vector<std::string> base_file(const Caller& door, const bbsdata::BbsSystem& bbs,
                                   const std::string& name) {
  if (!door.call.ra_system) return {name};
  return {name, bbs.msgbase_dir() + name};
}

// The DOS paths each file ending looks in, in the order they are tried.
std::vector<std::string> files_tried(const Caller& door, Ending e) {
  static const CallState kNothingLoaded;
  const CallState& state = door.state ? *door.state : kNothingLoaded;
  const bbsdata::BbsSystem& bbs = state.bbs;
  const bool ra = door.call.ra_system;
  const std::string sys = bbsdata::build_bbs_dir(ra ? door.call.system_dir : "");
  const std::string base = bbs.msgbase_dir();
  switch (e) {
    case Ending::NoConfigBbs:
      return {"CONFIG.BBS"};
    case Ending::NoConfigRa:
      return {"CONFIG.RA", sys + "CONFIG.RA"};
    case Ending::NoMessagesRa:
      return {"MESSAGES.RA", bbs.system_dir() + "MESSAGES.RA"};
    case Ending::ExitInfoLocked:
      return {state.bbs_access.exit_info_path.empty() ? std::string("EXITINFO.BBS")
                                                      : state.bbs_access.exit_info_path};
    case Ending::NoUsersFile:
      if (!ra) return {"USERS.BBS"};
      return {"USERS.BBS", bbs.system_dir() + "USERS.BBS", base + "USERS.BBS"};
    case Ending::NoMessageText:
      return base_file(door, bbs, "MSGTXT.BBS");
    case Ending::MessageHeadersLocked:
      return base_file(door, bbs, "MSGHDR.BBS");
    case Ending::NoToIndex:
      return base_file(door, bbs, "MSGTOIDX.BBS");
    default:
      return {};
  }
}

bool update_wanted(Ending e) {
  return e == Ending::ExitInfoLocked || e == Ending::NoUsersFile ||
         e == Ending::MessageHeadersLocked;
}

}  // namespace

void diagnose(Caller& door, std::string_view text, DiagnosticLog log) {
  if (door.diagnostic_out)
    door.diagnostic_out(std::string(kDiagnosticPrefix) + std::string(text) + "\n");
  if (log == DiagnosticLog::skip) return;
  if (door.log.is_open())
    write_log(door, log_text(door, text));
  else
    door.pending_log.push_back(log_text(door, text));
}

std::string line_diagnostic(Caller& door) {
  platform::Line* line = door.fossil.line();
  if (!line) return "the local console does not answer";
  std::string why = line->fault();
  if (why.empty()) why = "the line cannot be taken (no carrier)";
  return "MAILDOOR_LINE=" + line->kind() + ": " + why;
}

void flush_pending_log(Caller& door) {
  if (door.pending_log.empty()) return;
  if (!door.log.is_open() && !try_open_system_log(door, LogCreation::existing_only)) return;
  auto lines = std::move(door.pending_log);
  door.pending_log.clear();
  for (const auto& line : lines) write_log(door, line);
}

void check_drive_map(Caller& door, const CallState& state) {
  for (const auto& [letter, root] : door.paths.drives()) {
    std::string why = door.paths.explain(std::string(1, letter) + ":\\");
    if (!why.empty())
      diagnose(door, "MAILDOOR_DRIVES maps drive " + std::string(1, letter) +
                         ": to a directory that cannot be used: " + why);
  }
  struct Named {
    const char* what;
    std::string dos_path;
  };
  std::vector<Named> named{{"InDir", state.settings.InDir},
                           {"OutPath", state.settings.OutPath},
                           {"SysOpOut", state.settings.SysOpOut}};
  if (door.call.ra_system) {
    named.insert(named.begin(), {{"RA", door.call.system_dir},
                                 {"the system directory in CONFIG.RA", state.bbs.ra.system_dir},
                                 {"the message base in CONFIG.RA", state.bbs.ra.msgbase_dir},
                                 {"the log in CONFIG.RA", state.bbs.ra.log_path}});
  }
  std::string warned;  // the drive letters already warned of
  for (const auto& n : named) {
    const std::string& p = n.dos_path;
    if (p.size() < 2 || p[1] != ':' || !std::isalpha(static_cast<unsigned char>(p[0]))) continue;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    if (door.paths.drives().contains(letter) || warned.find(letter) != std::string::npos) continue;
    warned += letter;
    diagnose(door, "MAILDOOR_DRIVES maps no drive " + std::string(1, letter) + ": but " + n.what +
                       " names " + p + " (" + door.paths.drive_map_text() + ")");
  }
}

std::string explain_ending(const Caller& door, Ending e) {
  auto tried = files_tried(door, e);
  if (tried.empty()) return {};
  std::string out(ending_info(e).situation);
  std::string reasons;
  std::vector<std::string> seen;
  for (const auto& dos : tried) {
    if (std::find(seen.begin(), seen.end(), dos) != seen.end()) continue;
    seen.push_back(dos);
    std::string why = door.paths.explain(dos, update_wanted(e));
    if (why.empty()) why = dos + ": " + door.paths.find(dos).value_or(dos) + ": found";
    reasons += (reasons.empty() ? "" : "; ") + why;
  }
  return out + " (" + reasons + "; " + door.paths.drive_map_text() + ")";
}

}  // namespace maildoor
