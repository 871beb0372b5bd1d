/*
 * Picks a log layout from the BBS type and formats one line in it; only layouts A and C carry a
 * date.
 */
#include "maildoor/bbsdata/log_line.h"

#include "formats/dates.h"
#include "maildoor/core/cformat.h"

namespace maildoor::bbsdata {

LogLayout log_layout(bool ra_system, uint8_t ra_log_format) {
  if (!ra_system) return LogLayout::A;
  return ra_log_format != 0 ? LogLayout::B : LogLayout::C;
}

std::string format_log_line(LogLayout layout, const std::tm& when, char node_char,
                            std::string_view text) {
  // tm_mon counts from 0, month_name from 1.
  const std::string month_name(formats::month_name(when.tm_mon + 1));
  std::string t(text);
  switch (layout) {
    case LogLayout::A: {
      int year = when.tm_year + 1900;
      // Two-digit year: 1999 gives 99 and 2024 gives 24.
      year -= year >= 2000 ? 2000 : 1900;
      return cformat("%02d-%3s-%02d %02d:%02d  %s\r\n", when.tm_mday, month_name.c_str(), year,
                     when.tm_hour, when.tm_min, t.c_str());
    }
    case LogLayout::B:
      return cformat("> %02d:%02d:%02d  %s\r\n", when.tm_hour, when.tm_min, when.tm_sec, t.c_str());
    case LogLayout::C:
      break;
  }
  // Layout C replaces the first four characters of the text with MVN and the node character; a
  // text of four or fewer leaves nothing after them.
  std::string rest = t.size() > 4 ? t.substr(4) : std::string();
  return cformat("> %02d-%3s %02d:%02d:%02d MVN%c %s\r\n", when.tm_mday, month_name.c_str(),
                 when.tm_hour, when.tm_min, when.tm_sec, node_char, rest.c_str());
}

}  // namespace maildoor::bbsdata
