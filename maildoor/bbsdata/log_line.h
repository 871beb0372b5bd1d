// The lines of the BBS's system log in the BBS's own layout.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace maildoor::bbsdata {

// A: QuickBBS and SuperBBS; B and C: RemoteAccess by its log-format byte (0 gives C).
enum class LogLayout { A, B, C };

LogLayout log_layout(bool ra_system, uint8_t ra_log_format);

// One log line for `text` written at `when`, CR LF included.
std::string format_log_line(LogLayout layout, const std::tm& when, char node_char,
                            std::string_view text);

}  // namespace maildoor::bbsdata
