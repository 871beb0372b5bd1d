// The texts and list lines of the user editor, as code page 437 bytes.
#pragma once

#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/door_user.h"
#include "omusered/config.h"
#include "platform/files/dos_file.h"

namespace omusered {

// The texts the screen shows by number.
enum Text : int {
  kVersion = 0,
  kShortName = 1,
  kUserListTitle = 2,
  kProgramName = 3,
  kUserListHelp = 4,
  kAreaListHelp = 5,
  kAreaListTitle = 6,
  kTogglesTitle = 7,
  kModifyHelp = 8,
  kInsertTitle = 9,
  kInsertHelp = 10,
};

inline constexpr std::array<std::string_view, 11> kTexts = {
    "v 0.11",
    "\"OMUED\"",
    "Point UserName................. -Last Used- Uses Mesgs -In- T P -Options-",
    "OMV User Editor",
    "<F3> Modify User   <DEL> Delete User   <Enter> Display/Modify Areas Selected",
    "<DEL> Delete Area  <INS> Insert Area  <ESC> Return to User List",
    "Selected Areas",
    "Protocol, Packer or Option Toggles",
    "<T>ransfer  <P>acker  <S><U><D><I><M> Toggle  <ESC> Return to User List",
    "Insert Area",
    "<Enter> Insert Area  <ESC> Return to Selected Areas",
};

inline constexpr int kMaxListRows = 17;
inline constexpr int kUserLineWidth = 71;
inline constexpr int kTogglesWidth = 36;
inline constexpr int kMinAreaWidth = 16;

inline constexpr std::array<std::string_view, 7> kToggleLines = {
    " <T>ransfer = Zmodem, Ymodem, Xmodem", "   <P>acker = pkZip, Lharc or Arc",
    "Search Outside User Selected Areas",   "Using OMV 3.23+ ('Named Mailbags')",
    "Detail Displayed During Mail Extract", "Include Messages From You in mailbag",
    "Maximum Messages per Mailbag Limited",
};

// The keys of the toggles window's lines, in their order; Enter on a line is its key.
inline constexpr std::array<char, 7> kToggleKeys = {'T', 'P', 'S', 'U', 'D', 'I', 'M'};

inline constexpr std::string_view kProtocolQuestion =
    "Transfer Protocol:  <Z>modem  <Y>modem  <X>modem  <S>elect later";
inline constexpr std::string_view kPackerQuestion = "Packer:  pk<Z>ip  pk<A>rc  <L>HArc";
inline constexpr std::string_view kUserGone = "DVN_CONF.SYS no longer holds this user";

// "Delete User NAME - Are You Sure? (Y/N)"
std::string delete_question(const formats::DoorUserRecord& r);
// "Unable to write DVN_CONF.SYS - " and why.
std::string write_failure(platform::FileError e);

// The toggles window's lines for a user: each text of kToggleLines, then the user's setting.
std::vector<std::string> toggle_lines(const formats::DoorUserRecord& r);
inline constexpr int kToggleLineWidth = 43;

// Breaks a time value down into local calendar time.
using LocalTime = std::function<std::tm(std::time_t)>;
// The system's own conversion, by TZ.
std::tm system_local_time(std::time_t t);

// The Last Used column: "** Never **", or month, day and year of the local date ("Dec  5 1990").
std::string last_used_text(uint32_t time, const LocalTime& local);

// One line of the user list, 71 characters while the counters fit their columns.
std::string user_line(const formats::DoorUserRecord& r, const LocalTime& local);

// Every tagged area that the user has selected, in area order.
std::vector<int> selected_areas(const formats::DoorUserRecord& r, const AreaTable& areas);
// The tagged areas 1 to 199 that the user has not selected: those a record can take.
std::vector<int> areas_to_insert(const formats::DoorUserRecord& r, const AreaTable& areas);
// "%3d %s" with each area's number and tag.
std::vector<std::string> area_lines(const std::vector<int>& numbers, const AreaTable& areas);
// The lines of the selected-areas window.
std::vector<std::string> selected_area_lines(const formats::DoorUserRecord& r,
                                             const AreaTable& areas);

// The width of the selected-areas window: its longest line, at least 16.
int area_window_width(const std::vector<std::string>& lines);

}  // namespace omusered
