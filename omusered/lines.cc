/*
 * Turns user records into the texts the editor displays: the rows of the user list, the lists of
 * areas and the toggles window. Area rows take two steps, first a choice of area numbers from the
 * record's selection and the tag table, then the formatting of those numbers, so a row's index is
 * also its index in the number list. Nothing is remembered between calls, and the conversion to
 * local time is passed in, which lets a test fix the time zone.
 */
#include "omusered/lines.h"

#include <algorithm>
#include <cstdio>

#include "formats/dates.h"

namespace omusered {
namespace {

// Indexed by the value of formats::Protocol, so the order must agree with the enum and with
// kProtocols in toggle_lines(); the packer letters and kPackers are tied in the same way.
constexpr std::array<char, 4> kProtocolLetters = {'-', 'X', 'Y', 'Z'};
constexpr std::array<char, 4> kPackerLetters = {'?', 'A', 'Z', 'L'};
constexpr std::array<char, 5> kOptionLetters = {'S', 'U', 'D', 'I', 'M'};

}  // namespace

std::tm system_local_time(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::string last_used_text(uint32_t time, const LocalTime& local) {
  if (time == 0) return "** Never **";
  std::tm tm = local(static_cast<std::time_t>(time));
  // Fields 4..9 and 20..23 of the standard date text "Wed Dec  5 10:00:00 1990\n".
  std::string_view month = formats::month_name(tm.tm_mon + 1);
  char day[16];
  std::snprintf(day, sizeof day, "%3d", tm.tm_mday);
  char year[16];
  std::snprintf(year, sizeof year, "%d", tm.tm_year + 1900);
  char out[16];
  // The parts are 3 + 3 + 1 + 4 = 11 characters, the width of the Last Used column; the day is
  // blank-padded, so the 5th gives "Dec  5 1990". The precision also bounds the read of month, a
  // string_view that need not end in a null byte.
  std::snprintf(out, sizeof out, "%.3s%.3s %.4s", month.data(), day, year);
  return out;
}

std::string user_line(const formats::DoorUserRecord& r, const LocalTime& local) {
  std::array<char, kOptionLetters.size()> opt;
  for (size_t bit = 0; bit < opt.size(); ++bit)
    opt[bit] = (r.options >> bit) & 1 ? kOptionLetters[bit] : ' ';
  // The point is a 16-bit number shown unsigned, as the DOS "%u" did.
  char line[128];
  int n = std::snprintf(line, sizeof line, "%3u %-25.25s %-11.11s%5u%6lu%5u %c %c %c %c %c %c %c",
                        static_cast<unsigned>(static_cast<uint16_t>(r.point)), r.name.c_str(),
                        last_used_text(r.last_download_time, local).c_str(),
                        static_cast<unsigned>(r.mailbags_downloaded),
                        static_cast<unsigned long>(r.messages_downloaded),
                        static_cast<unsigned>(r.mailbags_uploaded),
                        kProtocolLetters[static_cast<size_t>(formats::protocol(r))],
                        kPackerLetters[static_cast<size_t>(formats::packer(r))], opt[0], opt[1],
                        opt[2], opt[3], opt[4]);
  // snprintf returns the length the whole line would have had, so the count is held to the 127
  // characters that fit; a negative result gives an empty line.
  return std::string(line,
                     static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1)));
}

std::vector<int> selected_areas(const formats::DoorUserRecord& r, const AreaTable& areas) {
  std::vector<int> out;
  // Area 0 is looked at here but not in areas_to_insert(). An area without a tag is left out even
  // when its bit is set.
  for (int a = 0; a < kAreaCount; ++a)
    if (!areas[static_cast<size_t>(a)].tag.empty() && formats::area_position(r, a + 4))
      out.push_back(a);
  return out;
}

std::vector<int> areas_to_insert(const formats::DoorUserRecord& r, const AreaTable& areas) {
  std::vector<int> out;
  for (int a = 1; a <= formats::kDoorUserLastArea; ++a)
    if (!areas[static_cast<size_t>(a)].tag.empty() && !formats::area_position(r, a + 4))
      out.push_back(a);
  return out;
}

std::vector<std::string> area_lines(const std::vector<int>& numbers, const AreaTable& areas) {
  std::vector<std::string> out;
  for (int a : numbers) {
    char number[8];
    std::snprintf(number, sizeof number, "%3d ", a);
    out.push_back(number + areas[static_cast<size_t>(a)].tag);
  }
  return out;
}

std::vector<std::string> selected_area_lines(const formats::DoorUserRecord& r,
                                             const AreaTable& areas) {
  return area_lines(selected_areas(r, areas), areas);
}

std::string delete_question(const formats::DoorUserRecord& r) {
  return "Delete User " + r.name + " - Are You Sure? (Y/N)";
}

std::string write_failure(platform::FileError e) {
  return std::string("Unable to write DVN_CONF.SYS - ") + platform::describe(e);
}

std::vector<std::string> toggle_lines(const formats::DoorUserRecord& r) {
  static constexpr std::array<std::string_view, 4> kProtocols = {"Later", "Xmodem", "Ymodem",
                                                                 "Zmodem"};
  static constexpr std::array<std::string_view, 4> kPackers = {"None", "Arc", "pkZip", "Lharc"};
  std::vector<std::string> out;
  for (size_t i = 0; i < kToggleLines.size(); ++i) {
    std::string line(kToggleLines[i]);
    // 36 columns of text, a blank and a setting of at most 6 letters make the 43 of
    // kToggleLineWidth.
    line.resize(kTogglesWidth, ' ');
    line += ' ';
    if (i == 0) {
      line += kProtocols[static_cast<size_t>(formats::protocol(r))];
    } else if (i == 1) {
      line += kPackers[static_cast<size_t>(formats::packer(r))];
    } else {
      // A set bit 0 turns the search outside the selected areas off; the others are on when set.
      const int bit = static_cast<int>(i) - 2;
      bool on = ((r.options >> bit) & 1) != 0;
      if (bit == 0) on = !on;
      line += on ? "ON" : "Off";
    }
    out.push_back(std::move(line));
  }
  return out;
}

int area_window_width(const std::vector<std::string>& lines) {
  size_t width = kMinAreaWidth;
  for (const auto& l : lines) width = std::max(width, l.size());
  return static_cast<int>(width);
}

}  // namespace omusered
