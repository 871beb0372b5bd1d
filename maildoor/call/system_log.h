// The BBS's system log: one line per event in the BBS's own layout, appended.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "maildoor/bbsdata/log_line.h"
#include "platform/files/dos_file.h"

namespace maildoor {

struct Caller;

using bbsdata::format_log_line;
using bbsdata::log_layout;
using bbsdata::LogLayout;

// How a log line fared: written, the first since the log was opened that failed, or a later one.
enum class LogWrite { written, failed, failed_again };

// The open log stream; nothing is written while it is closed.
class SystemLog {
 public:
  bool is_open() const { return file_.is_open(); }
  // Creates the file when missing, then opens it for appending; false when either fails.
  bool open(const std::string& host_path);
  // Appends one line, saying whether this is the first line since the log was opened that could
  // not be written.
  LogWrite write(std::string_view line);
  void close() { file_.close(); }
  // The system's error number of the last open or write that failed.
  int error() const { return error_; }

 private:
  platform::File file_;
  int error_ = 0;
  bool write_failed_ = false;
};

// Opens the log: SYSTEM.LOG here, or the RemoteAccess log path. Ends the door with 97 when it
// cannot be opened.
void open_system_log(Caller& caller);
// Whether opening the log may create the file.
enum class LogCreation { allowed, existing_only };

// Opens the log as open_system_log does; false, without ending, when it cannot be opened.
bool try_open_system_log(Caller& caller, LogCreation creation = LogCreation::allowed);

// Writes one event line when the log is open; the first line the log cannot take is said on the
// diagnostic channel, as the log cannot say it.
void write_log(Caller& caller, std::string_view text);

// The loose bundle files, with the node character in place of the digit, in deletion order.
std::vector<std::string> bundle_file_names(char node_char);

// Closes the files and the log, deletes the loose bundle files (unless the SysOp takes them
// out), and gives the local screen its normal colour.
void clean_up(Caller& caller);

}  // namespace maildoor
