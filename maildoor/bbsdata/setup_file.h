// The door's setup file DVNSETUP.CFG: twenty-one keywords, each on a line of its own, every other
// line ignored. The settings are read once at start-up and kept for the whole call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "maildoor/bbsdata/area_table.h"
#include "maildoor/bbsdata/bbs_system.h"
#include "maildoor/bbsdata/door_io.h"

namespace maildoor::bbsdata {

inline constexpr int16_t kNoNetMail = 32767;
inline constexpr int16_t kNetMailNone =
    201;  // the NetMail area of a RemoteAccess setup without one
inline constexpr size_t kInDirMax = 64;

// The settings, named after their keywords ("Show Pids" and "New Only" without the blank).
struct SetupSettings {
  // NoBuff chose the text file's buffer, NoBREAK turned the driver's Ctrl-C/Ctrl-K checking
  // off and ShowBar kept the status bar under a multitasker; on this platform the buffers are
  // the system's, those keys are bytes like any other and the bar is always kept, so the three
  // are read from the file and change nothing.
  bool NoBuff = false;
  bool NoBREAK = false;
  bool DEFER = false;
  bool NoLogOff = false;
  bool NoBeep = false;
  bool ShowBar = false;
  bool SHOWFILES = false;
  bool ShowPids = false;
  bool NewOnly = false;
  bool MKOMV = false;
  std::string BBSID;    // after reading: empty, or exactly 8 characters ending in "1"
  std::string Include;  // up to 12 characters
  int16_t PointNet = 30027;
  // The point number every new door user record gets, when the setup fixes one; a Point line
  // without a number fixes 0.
  std::optional<int16_t> Point;
  int16_t NetMail = kNoNetMail;
  std::string SysOpOut;  // ends with a backslash when set
  std::string InDir;     // up to 64 characters
  int16_t Limit = 995;   // compared as unsigned
  std::string OutPath;
  uint16_t LockBaud = 0;
  bool QWK = false;  // callers may choose QWK packets (the configuration menu's switch Q)
  // The BBSID as a QWK packet and its reply name the board: the BBSID's text before a full
  // stop, in capitals, without padding or node digit; empty without a BBSID.
  std::string qwk_bbsid;
  // The area the message writer treats as NetMail.
  int netmail_board = 0;
};

// True when callers may choose QWK packets: the setup has QWK and a BBSID to name them by.
inline bool qwk_offered(const SetupSettings& s) { return s.QWK && !s.qwk_bbsid.empty(); }

// Applies the lines of a setup file (its text as read in text mode) to `s`; an InDir value longer
// than 64 characters is cut with a warning on the local screen. Does not finish the settings.
void apply_setup_lines(SetupSettings& s, std::string_view text, CallerTalk& out);

// The steps after the last line: the SysOpOut backslash, the BBS ID and its warning, and on a
// RemoteAccess system the missing-NetMail warning.
void finish_setup(SetupSettings& s, bool ra_system, CallerTalk& out);

// Names the NetMail area "NETMAIL" (name and tag) when netmail_board is an area 1..200.
void name_netmail_area(const SetupSettings& s, AreaTable& areas);

// Reads DVNSETUP.CFG (current directory; with ra_system, else the BBS system directory), sends
// its warnings and names the NetMail area. Without a readable file every setting keeps its
// default, netmail_board its configuration value, and nothing is sent. `lines_read` sees the
// settings of the file's lines before the warnings go out, so that the door can apply switches
// such as NoBeep to them. When no file could be read, `unread` (when given) says where it was
// looked for and why it could not be had.
SetupSettings read_setup_file(const BbsAccess& call, const BbsSystem& sys, AreaTable& areas,
                              CallerTalk& out,
                              const std::function<void(const SetupSettings&)>& lines_read = {},
                              std::string* unread = nullptr);

}  // namespace maildoor::bbsdata
