// The drop file DORINFO1.DEF as the BBS writes it for a door: who the caller is and how the
// caller is connected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace maildoor::bbsdata {

inline constexpr size_t kNameLimit = 35;   // the longest name the door keeps
inline constexpr size_t kLineChunk = 254;  // a drop-file line is read this much at a time

// What the door keeps of the first twelve lines.
struct DropFile {
  std::string bbs_name;                   // line 1
  std::string sysop_first, sysop_last;    // lines 2, 3
  long com_port = 0;                      // line 4, from its fourth character on
  long speed = 0;                         // line 5
  std::string caller_first, caller_last;  // lines 7, 8
  bool ansi = false;                      // line 10 begins with '1'
  std::string security_text;              // line 11 up to its first LF (of 35)
  std::string minutes_left;               // line 12 as read
};

enum class DropFileError { TooShort };

// The lines of a drop file as the door reads them: each up to and including its LF, at most
// kLineChunk bytes at a time. TooShort when the file ends before line 12 can be read.
std::expected<DropFile, DropFileError> parse_drop_file(std::span<const std::byte> bytes);

// A name line cut at its first CR or LF; never more than kNameLimit characters.
std::string name_from_line(std::string_view line);

// First name, a blank, last name; the first name alone when the last is empty.
std::string full_name(std::string_view first, std::string_view last);

}  // namespace maildoor::bbsdata
