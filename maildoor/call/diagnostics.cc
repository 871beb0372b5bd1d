/*
 * Turns failures into one-line explanations for the SysOp. Text goes through diagnose, which sends
 * it to the diagnostic channel and then to the system log, or to the caller's pending list while
 * the log is closed; flush_pending_log empties that list later. explain_ending and line_diagnostic
 * only build text for others to send, while check_drive_map sends its own warnings. Path reasons
 * come from the caller's DosPaths, where an empty answer means there is nothing to report.
 */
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

// Built when the diagnostic is said, so a queued line keeps the tag the call had then, not the one
// it has when the log opens.
std::string log_text(const Caller& caller, std::string_view text) {
  return std::string(caller.call.tag()) + std::string(kDiagnosticLogMark) + std::string(text);
}

// A message-base file is looked for here, then (on RemoteAccess) in the message-base directory.
std::vector<std::string> base_file(const Caller& caller, const bbsdata::BbsSystem& bbs,
                                   const std::string& name) {
  if (!caller.call.ra_system) return {name};
  // The directory is joined without a separator, so it must be empty or end in one; when empty,
  // both entries are equal and explain_ending drops the second.
  return {name, bbs.msgbase_dir() + name};
}

// The DOS paths each file ending looks in, in the order they are tried.
std::vector<std::string> files_tried(const Caller& caller, Ending e) {
  static const CallState kNothingLoaded;
  // An ending can come before any state is loaded; the empty static state then supplies the paths.
  const CallState& state = caller.state ? *caller.state : kNothingLoaded;
  const bbsdata::BbsSystem& bbs = state.bbs;
  const bool ra = caller.call.ra_system;
  // CONFIG.RA cannot be looked up in the system directory that it names itself, so this directory
  // comes from the call facts.
  const std::string sys = bbsdata::build_bbs_dir(ra ? caller.call.system_dir : "");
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
      return base_file(caller, bbs, "MSGTXT.BBS");
    case Ending::MessageHeadersLocked:
      return base_file(caller, bbs, "MSGHDR.BBS");
    case Ending::NoToIndex:
      return base_file(caller, bbs, "MSGTOIDX.BBS");
    default:
      return {};
  }
}

bool update_wanted(Ending e) {
  return e == Ending::ExitInfoLocked || e == Ending::NoUsersFile ||
         e == Ending::MessageHeadersLocked;
}

}  // namespace

void diagnose(Caller& caller, std::string_view text, DiagnosticLog log) {
  if (caller.diagnostic_out)
    caller.diagnostic_out(std::string(kDiagnosticPrefix) + std::string(text) + "\n");
  if (log == DiagnosticLog::skip) return;
  // write_log drops a line while the log is closed, so the line must be queued until then.
  if (caller.log.is_open())
    write_log(caller, log_text(caller, text));
  else
    caller.pending_log.push_back(log_text(caller, text));
}

std::string line_diagnostic(Caller& caller) {
  platform::Line* line = caller.fossil.line();
  if (!line) return "the local console does not answer";
  std::string why = line->fault();
  if (why.empty()) why = "the line cannot be taken (no carrier)";
  return "MAILDOOR_LINE=" + line->kind() + ": " + why;
}

void flush_pending_log(Caller& caller) {
  if (caller.pending_log.empty()) return;
  if (!caller.log.is_open() && !try_open_system_log(caller, LogCreation::existing_only)) return;
  // The list is emptied before writing, so a diagnostic queued during the loop would join the
  // fresh list and not disturb the one being walked.
  auto lines = std::move(caller.pending_log);
  caller.pending_log.clear();
  for (const auto& line : lines) write_log(caller, line);
}

void check_drive_map(Caller& caller, const CallState& state) {
  for (const auto& [letter, root] : caller.paths.drives()) {
    std::string why = caller.paths.explain(std::string(1, letter) + ":\\");
    if (!why.empty())
      diagnose(caller, "MAILDOOR_DRIVES maps drive " + std::string(1, letter) +
                           ": to a directory that cannot be used: " + why);
  }
  struct Named {
    const char* what;
    std::string dos_path;
  };
  std::vector<Named> named{{"InDir", state.settings.InDir},
                           {"OutPath", state.settings.OutPath},
                           {"SysOpOut", state.settings.SysOpOut}};
  if (caller.call.ra_system) {
    // Only the first path on an unmapped drive is reported, so the order decides which setting is
    // named: with D: unmapped, RA at D:\RA and InDir at D:\IN give one warning, naming RA.
    named.insert(named.begin(), {{"RA", caller.call.system_dir},
                                 {"the system directory in CONFIG.RA", state.bbs.ra.system_dir},
                                 {"the message base in CONFIG.RA", state.bbs.ra.msgbase_dir},
                                 {"the log in CONFIG.RA", state.bbs.ra.log_path}});
  }
  std::string warned;  // the drive letters already warned of
  for (const auto& n : named) {
    const std::string& p = n.dos_path;
    // Empty and relative paths name no drive and are passed over; the size test must come first
    // because p[1] is read next.
    if (p.size() < 2 || p[1] != ':' || !std::isalpha(static_cast<unsigned char>(p[0]))) continue;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    if (caller.paths.drives().contains(letter) || warned.find(letter) != std::string::npos)
      continue;
    warned += letter;
    diagnose(caller, "MAILDOOR_DRIVES maps no drive " + std::string(1, letter) + ": but " + n.what +
                         " names " + p + " (" + caller.paths.drive_map_text() + ")");
  }
}

std::string explain_ending(const Caller& caller, Ending e) {
  auto tried = files_tried(caller, e);
  if (tried.empty()) return {};
  std::string out(ending_info(e).situation);
  std::string reasons;
  std::vector<std::string> seen;
  for (const auto& dos : tried) {
    if (std::find(seen.begin(), seen.end(), dos) != seen.end()) continue;
    seen.push_back(dos);
    std::string why = caller.paths.explain(dos, update_wanted(e));
    // A file without a fault is listed as found, with its host path, so the SysOp sees that the
    // search did reach it.
    if (why.empty()) why = dos + ": " + caller.paths.find(dos).value_or(dos) + ": found";
    reasons += (reasons.empty() ? "" : "; ") + why;
  }
  return out + " (" + reasons + "; " + caller.paths.drive_map_text() + ")";
}

}  // namespace maildoor
