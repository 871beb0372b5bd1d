/*
 * Checks the log's formatting helpers against exact strings, using fixed times and no Door or open
 * file, so the results depend on neither the clock nor the disk.
 */
#include "maildoor/call/system_log.h"

#include <gtest/gtest.h>

namespace maildoor {
namespace {

// std::tm counts years from 1900 and months from zero, so March 1990 is stored as tm_year 90 and
// tm_mon 2.
std::tm at(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(SystemLog, LinesInTheThreeLayouts) {
  const std::string text = "DVN **UPLOAD** User Uploaded New Response Mailbag";
  // The single-digit day, hour, minute and second show that each is padded with a zero, and the
  // 2001 case covers the two-digit year past the century.
  const std::tm march = at(1990, 3, 5, 14, 7, 9);
  struct Case {
    LogLayout layout;
    std::tm when;
    char node;
    std::string line;
  } cases[] = {
      {LogLayout::A, march, '1',
       "05-Mar-90 14:07  DVN **UPLOAD** User Uploaded New Response Mailbag\r\n"},
      {LogLayout::A, at(2001, 12, 31, 0, 0, 0), '1',
       "31-Dec-01 00:00  DVN **UPLOAD** User Uploaded New Response Mailbag\r\n"},
      {LogLayout::B, march, '2',
       "> 14:07:09  DVN **UPLOAD** User Uploaded New Response Mailbag\r\n"},
      {LogLayout::C, march, '2',
       "> 05-Mar 14:07:09 MVN2 **UPLOAD** User Uploaded New Response Mailbag\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_log_line(c.layout, c.when, c.node, text), c.line);
  }
  // a text shorter than its tag leaves nothing after the node in layout C
  EXPECT_EQ(format_log_line(LogLayout::C, march, '3', "DV"), "> 05-Mar 14:07:09 MVN3 \r\n");
}

TEST(SystemLog, LayoutFollowsTheSystem) {
  // The format byte is nonzero here to show that it has no effect outside RemoteAccess.
  EXPECT_EQ(log_layout(false, 1), LogLayout::A);
  EXPECT_EQ(log_layout(true, 1), LogLayout::B);
  EXPECT_EQ(log_layout(true, 0), LogLayout::C);
}

TEST(SystemLog, BundleNamesCarryTheNode) {
  // The digit stands inside some names and at the end of others, so both positions are covered.
  EXPECT_EQ(bundle_file_names('2'),
            (std::vector<std::string>{"BAT2MAIL.OMV", "ACCESS2.OMV", "AREAS2.OMV", "USER2.OMV",
                                      "SUMMARY2.OMV", "MAIL2IDX.OMV"}));
}

}  // namespace
}  // namespace maildoor
