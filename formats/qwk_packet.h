// The text files of a QWK mail packet, and message text in the packet's form.
//
// CONTROL.DAT, lines ended by CR LF; readers take them by their place:
//   line  content
//      1  the BBS's name
//      2  its place
//      3  its phone number
//      4  "<SysOp's name>, Sysop"
//      5  "0,<BBSID>"            a serial number (none), then the BBSID the reply must name
//      6  "MM-DD-YYYY,HH:MM:SS"  when the packet was made
//      7  the caller's name      readers find the caller's own mail by it
//      8  empty                  (a menu name)
//      9  "0"                    (the NetMail conference: none)
//     10  the messages in the packet
//     11  the conferences listed, less one
//   then two lines per conference, its number and its name, and last the names of the welcome,
//   news and goodbye files (empty lines when the packet carries none).
//
// DOOR.ID, lines "WORD = value" ended by CR LF. DOOR, VERSION and SYSTEM come first and in this
// order: readers take the first three lines as those three (one reader fails on a file without
// them); CONTROLNAME is where control messages would go, MIXEDCASE says names keep their case.
//
// TOREADER.EXT, lines ended by CR LF: "AREA <conference> a" for each conference the caller takes
// mail from. Its presence tells a reader that the packet's extended lines (below) hold the whole
// To, From and Subject: without it, readers take only the Subject line.
//
// Message text: each line ended by 0xE3 in place of CR LF; a message whose To, From or Subject is
// longer than its 25-character header field opens with the whole value on a line of its own,
// "Subject: ", "To: " and "From: " (the subject first: the readers that know only that one look
// for it on the first line).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct QwkConference {
  uint16_t number = 0;
  std::string name;
  bool subscribed = false;  // the caller takes mail from it
};

struct QwkControl {
  std::string bbs_name;
  std::string place;
  std::string phone;
  std::string sysop;
  std::string bbsid;
  std::string date;  // "MM-DD-YYYY"
  std::string time;  // "HH:MM:SS"
  std::string caller;
  unsigned messages = 0;
  std::vector<QwkConference> conferences;
  std::string hello, news, goodbye;  // file names, empty for none
};

// CONTROL.DAT's bytes. A line's text stops at a CR or LF in it, so that no field moves the lines
// after it.
std::string control_dat_text(const QwkControl& c);

struct QwkDoorId {
  std::string door;
  std::string version;
  std::string system;
  std::string control_name;
};

// DOOR.ID's bytes.
std::string door_id_text(const QwkDoorId& d);

// TOREADER.EXT's bytes.
std::string toreader_text(const std::vector<QwkConference>& conferences);

// A header's status byte: ' ' public, '-' public and read, '+' private, '*' private and read.
char qwk_status(bool is_private, bool read);

// The extended lines that open a message's text, one for each of the three values longer than
// its header field (a NUL ends a value, as in the message base); empty when all fit.
std::string qwk_extended_lines(std::string_view to, std::string_view from,
                               std::string_view subject);

// The stand-in for a 0xE3 byte in a message's text, where it would end the line.
inline constexpr char kQwkLineEndStandIn = '?';

// A Hudson message text in the packet's form, as the BBS shows it: CR ends a line, so does a LF
// that follows no CR or soft line end (0x8D); NUL and the soft line ends are left out; a line
// that opens with ^A (a control line) is left out whole; every other byte is kept (code page 437)
// but 0xE3, which becomes the stand-in. Each line, the last included, ends with 0xE3.
std::string qwk_text(std::string_view hudson_text);
// The same appended to `out`.
void append_qwk_text(std::string& out, std::string_view hudson_text);

}  // namespace formats
