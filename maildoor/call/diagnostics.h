// The SysOp's diagnostics: one line beside the fixed texts, naming the setting or path that
// failed and why, on the diagnostic channel and in the system log.
#pragma once

#include <string>
#include <string_view>

#include "maildoor/core/endings.h"

namespace maildoor {

struct Caller;
struct CallState;

// The prefix of a diagnostic on the diagnostic channel.
inline constexpr std::string_view kDiagnosticPrefix = "maildoor: ";
// What follows the flavour tag in the log line of a diagnostic ("DVN diagnostic: ...").
inline constexpr std::string_view kDiagnosticLogMark = " diagnostic: ";

// Whether a diagnostic also goes to the system log (not when the log has its own line for it).
enum class DiagnosticLog { write, skip };

// Says `text` on the diagnostic channel and in the system log (kept for the log until it opens).
void diagnose(Caller& caller, std::string_view text, DiagnosticLog log = DiagnosticLog::write);

// Why the line could not be taken: "MAILDOOR_LINE=<line>: <reason>".
std::string line_diagnostic(Caller& caller);

// Writes the diagnostics kept for the log to a log file that already exists; start-up creates
// no log before it knows where the log is.
void flush_pending_log(Caller& caller);

// Warns when the drive map leaves out a drive that the BBS files or the setup name, or maps a
// drive to a directory that does not exist.
void check_drive_map(Caller& caller, const CallState& state);

// What the door knows of why an ending came: the situation and the files it tried, each with
// the host path and the reason, and the drive map; empty for endings no file failure causes.
std::string explain_ending(const Caller& caller, Ending e);

}  // namespace maildoor
