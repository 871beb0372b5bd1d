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
    error_ = errno;
    return false;
  }
  file_ = std::move(*f);
  write_failed_ = false;
  return true;
}

LogWrite SystemLog::write(std::string_view line) {
  if (!file_.is_open()) return LogWrite::written;
  if (file_.append(std::as_bytes(std::span(line.data(), line.size())), &error_))
    return LogWrite::written;
  if (write_failed_) return LogWrite::failed_again;
  write_failed_ = true;
  return LogWrite::failed;
}

namespace {

std::string log_dos_path(const Caller& door) {
  return door.call.ra_system ? door.ra_log_path : std::string("SYSTEM.LOG");
}

}  // namespace

bool try_open_system_log(Caller& door, LogCreation creation) {
  std::string dos_path = log_dos_path(door);
  std::optional<std::string> host;
  if (!dos_path.empty()) {
    // The path to create names the existing log too, in whatever case it is spelled.
    host = creation == LogCreation::allowed ? door.paths.for_create(dos_path)
                                            : door.paths.find(dos_path);
  }
  if (!host || !door.log.open(*host)) return false;
  flush_pending_log(door);
  return true;
}

void open_system_log(Caller& door) {
  if (!try_open_system_log(door)) {
    send_text(door, "\r\nE r r o r  9 7 - Unable to open system log file!\r\n\n");
    std::string dos_path = log_dos_path(door);
    std::string why;
    if (dos_path.empty()) {
      why = "CONFIG.RA names no log file";
    } else if (auto host = door.paths.find(dos_path).or_else(
                   [&] { return door.paths.for_create(dos_path); })) {
      why = dos_path + ": " + *host + ": " + std::strerror(door.log.error());
    } else {
      why = door.paths.explain(dos_path);
    }
    end_call(door, Ending::NoSystemLog, "the system log cannot be opened: " + why);
  }
}

void write_log(Caller& door, std::string_view text) {
  if (!door.log.is_open()) return;
  if (door.log.write(format_log_line(log_layout(door.call.ra_system, door.ra_log_format),
                                     door.clock.local_now(), door.call.node_char, text)) ==
      LogWrite::failed)
    diagnose(door,
             "the system log " + log_dos_path(door) + " cannot be written: " +
                 std::strerror(door.log.error()) + "; later lines of this call may be lost",
             DiagnosticLog::skip);
}

std::vector<std::string> bundle_file_names(char node_char) {
  std::vector<std::string> names = {"BAT1MAIL.OMV", "ACCESS1.OMV",  "AREAS1.OMV",
                                    "USER1.OMV",    "SUMMARY1.OMV", "MAIL1IDX.OMV"};
  for (auto& n : names) n[n.find('1')] = node_char;
  return names;
}

void clean_up(Caller& door) {
  CallState* state = door.state;
  if (state) {
    state->bundle.close();
    if (state->base) {
      state->base->close_headers();
      state->base->close_text();
    }
  }
  // Each closer runs once, even when a later ending calls the clean-up again.
  auto closers = std::move(door.close_files);
  door.close_files.clear();
  for (auto& close : closers) close();
  door.log.close();
  if (!state || state->settings.SysOpOut.empty()) {
    for (const auto& name : bundle_file_names(door.call.node_char)) {
      if (auto host = door.paths.find(name)) ::unlink(host->c_str());
    }
  }
  // The caller's private mail does not wait in the node directory for the next call.
  if (!door.unsent_archive.empty()) {
    if (auto host = door.paths.find(door.unsent_archive)) ::unlink(host->c_str());
    door.unsent_archive.clear();
  }
  door.console.set_colour(7, 0);
  for (char c : std::string_view("\x1b[0m")) door.fossil.screen_write(static_cast<uint8_t>(c));
  door.console.flush();
}

}  // namespace maildoor
