/*
 * Keeps the BBS log and tidies up when a call ends. Event lines pass through write_log, which
 * formats them and hands them to SystemLog; that remembers the first failure, so a broken log is
 * diagnosed once rather than for each line. clean_up closes the bundle and message files before it
 * removes names, and closes the log after the registered closers, which run while it is still
 * open.
 */
#include "maildoor/call/system_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/dates.h"
#include "maildoor/call/call_state.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/diagnostics.h"
#include "maildoor/call/end_call.h"
#include "maildoor/call/fossil.h"
#include "maildoor/call/output.h"
#include "platform/clock.h"
#include "platform/screen/console.h"

namespace maildoor {

bool SystemLog::open(const std::string& host_path) {
  auto f = platform::File::open_append(host_path);
  if (!f) {
    // Saved at once, since open_system_log makes further path look-ups before it prints the
    // reason.
    error_ = errno;
    return false;
  }
  file_ = std::move(*f);
  write_failed_ = false;
  return true;
}

LogWrite SystemLog::write(std::string_view line) {
  // A closed log drops the line and counts it as written, not as a failure.
  if (!file_.is_open()) return LogWrite::written;
  if (file_.append(std::as_bytes(std::span(line.data(), line.size())), &error_))
    return LogWrite::written;
  // A successful write in between does not reset the flag; only open does.
  if (write_failed_) return LogWrite::failed_again;
  write_failed_ = true;
  return LogWrite::failed;
}

namespace {

std::string log_dos_path(const Caller& caller) {
  return caller.call.ra_system ? caller.ra_log_path : std::string("SYSTEM.LOG");
}

}  // namespace

bool try_open_system_log(Caller& caller, LogCreation creation) {
  std::string dos_path = log_dos_path(caller);
  std::optional<std::string> host;
  // An empty path, possible only with RemoteAccess, leaves host unset, and the function returns
  // false.
  if (!dos_path.empty()) {
    // The path to create names the existing log too, in whatever case it is spelled.
    host = creation == LogCreation::allowed ? caller.paths.for_create(dos_path)
                                            : caller.paths.find(dos_path);
  }
  if (!host || !caller.log.open(*host)) return false;
  flush_pending_log(caller);
  return true;
}

void open_system_log(Caller& caller) {
  if (!try_open_system_log(caller)) {
    send_text(caller, "\r\nE r r o r  9 7 - Unable to open system log file!\r\n\n");
    std::string dos_path = log_dos_path(caller);
    // Three causes are told apart: no path configured, a path that resolves but would not open,
    // and one that does not resolve.
    std::string why;
    if (dos_path.empty()) {
      why = "CONFIG.RA names no log file";
    } else if (auto host = caller.paths.find(dos_path).or_else(
                   [&] { return caller.paths.for_create(dos_path); })) {
      why = dos_path + ": " + *host + ": " + std::strerror(caller.log.error());
    } else {
      why = caller.paths.explain(dos_path);
    }
    end_call(caller, Ending::NoSystemLog, "the system log cannot be opened: " + why);
  }
}

void write_log(Caller& caller, std::string_view text) {
  if (!caller.log.is_open()) return;
  if (caller.log.write(format_log_line(log_layout(caller.call.ra_system, caller.ra_log_format),
                                       caller.clock.local_now(), caller.call.node_char, text)) ==
      LogWrite::failed)
    diagnose(caller,
             "the system log " + log_dos_path(caller) + " cannot be written: " +
                 std::strerror(caller.log.error()) + "; later lines of this call may be lost",
             DiagnosticLog::skip);
}

std::vector<std::string> bundle_file_names(char node_char) {
  std::vector<std::string> names = {"BAT1MAIL.OMV", "ACCESS1.OMV",  "AREAS1.OMV",
                                    "USER1.OMV",    "SUMMARY1.OMV", "MAIL1IDX.OMV"};
  // Each name must hold a '1', and its first one is replaced: node '2' turns MAIL1IDX.OMV into
  // MAIL2IDX.OMV.
  for (auto& n : names) n[n.find('1')] = node_char;
  return names;
}

void clean_up(Caller& caller) {
  // Null when the call ends before start_call has set it; the loose bundle files are then deleted
  // too.
  CallState* state = caller.state;
  if (state) {
    state->bundle.close();
    if (state->base) {
      state->base->close_headers();
      state->base->close_text();
    }
  }
  // Each closer runs once, even when a later ending calls the clean-up again.
  auto closers = std::move(caller.close_files);
  caller.close_files.clear();
  for (auto& close : closers) close();
  caller.log.close();
  if (!state || state->settings.SysOpOut.empty()) {
    for (const auto& name : bundle_file_names(caller.call.node_char)) {
      if (auto host = caller.paths.find(name)) ::unlink(host->c_str());
    }
  }
  // The caller's private mail does not wait in the node directory for the next call.
  if (!caller.unsent_archive.empty()) {
    if (auto host = caller.paths.find(caller.unsent_archive)) ::unlink(host->c_str());
    // Cleared so that a second clean-up does not look for it again.
    caller.unsent_archive.clear();
  }
  caller.console.set_colour(7, 0);
  // Written straight to the local screen: send_text would test a remote caller's carrier and could
  // end the call again from here.
  for (char c : std::string_view("\x1b[0m")) caller.fossil.screen_write(static_cast<uint8_t>(c));
  caller.console.flush();
}

}  // namespace maildoor
