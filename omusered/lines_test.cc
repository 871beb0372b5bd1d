/*
 * Pins the user list's rows character by character, along with the date column and the choice of
 * area rows. Records are built in memory and the time conversion is passed in, so no files, screen
 * or time zone setting of the machine affect the results. A change to a column's width has to be
 * made in these expected strings as well as in user_line().
 */
#include "omusered/lines.h"

#include <gtest/gtest.h>

#include "omusered/test_support.h"

namespace omusered {
namespace {

// gmtime_r ignores TZ, so the expected dates hold in whatever zone the tests run.
std::tm utc(std::time_t t) {
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

struct LineCase {
  const char* what;
  formats::DoorUserRecord record;
  std::string line;
};

// Takes the record by value, so one counted record can serve several cases without a case changing
// the next.
formats::DoorUserRecord with(formats::DoorUserRecord r, uint8_t options, formats::Protocol t,
                             formats::Packer p) {
  r.options = options;
  formats::set_protocol(r, t);
  formats::set_packer(r, p);
  return r;
}

TEST(UserLine, ColumnsAndLetters) {
  formats::DoorUserRecord counted = testing::user("JOHN SMITH", 7);
  counted.last_download_time = 660398400;  // 5 December 1990, 12:00 UTC
  counted.mailbags_downloaded = 12;
  counted.messages_downloaded = 3456;
  counted.mailbags_uploaded = 3;
  formats::DoorUserRecord long_name = testing::user("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 1);
  const LineCase cases[] = {
      {"never used, nothing chosen, named mailbags only",
       with(testing::user("JOHN SMITH", 1), 2, formats::Protocol::ask, formats::Packer::none),
       "  1 JOHN SMITH                ** Never **    0     0    0 - ?   U      "},
      {"Zmodem and PKARC, no search outside the selection",
       with(counted, 1, formats::Protocol::zmodem, formats::Packer::pkarc),
       "  7 JOHN SMITH                Dec  5 1990   12  3456    3 Z A S        "},
      {"Ymodem, LHARC, every switch",
       with(counted, 0x1f, formats::Protocol::ymodem, formats::Packer::lharc),
       "  7 JOHN SMITH                Dec  5 1990   12  3456    3 Y L S U D I M"},
      {"Xmodem, PKZIP, unused option bits show nothing",
       with(counted, 0xe0, formats::Protocol::xmodem, formats::Packer::pkzip),
       "  7 JOHN SMITH                Dec  5 1990   12  3456    3 X Z          "},
      {"a name cut to 25 characters",
       with(long_name, 0, formats::Protocol::ask, formats::Packer::none),
       "  1 ABCDEFGHIJKLMNOPQRSTUVWXY ** Never **    0     0    0 - ?          "},
  };
  for (const auto& c : cases) {
    std::string got = user_line(c.record, utc);
    EXPECT_EQ(got, c.line) << c.what;
    // 4 for the point, 25 + 1 for the name, 11 for the date, 5 + 6 + 5 for the counters and 7
    // times 2 for the letters make 71.
    EXPECT_EQ(got.size(), 71u) << c.what;
  }
}

TEST(UserLine, DateIsLocalTimeWithBlankPaddedDay) {
  // 31 December 1999 23:30 UTC is already 1 January 2000 an hour east of Greenwich.
  auto east = [](std::time_t t) { return utc(t + 3600); };
  EXPECT_EQ(last_used_text(946683000, utc), "Dec 31 1999");
  EXPECT_EQ(last_used_text(946683000, east), "Jan  1 2000");
  EXPECT_EQ(last_used_text(0, utc), "** Never **");
}

TEST(SelectedAreas, TaggedSelectedAreasInOrderWithoutPackerAndProtocolBits) {
  AreaTable areas;
  for (int a = 1; a <= kAreaCount; ++a)
    areas[static_cast<size_t>(a)].tag = "TAG" + std::to_string(a);
  // The record below still selects area 3, so only the empty tag can keep it out of the list.
  areas[3].tag.clear();  // selected, but no such area any more
  formats::DoorUserRecord r = testing::user("X", 1, {199, 2, 1, 3});
  formats::set_packer(r, formats::Packer::lharc);
  formats::set_protocol(r, formats::Protocol::zmodem);
  std::vector<std::string> want = {"  1 TAG1", "  2 TAG2", "199 TAG199"};
  EXPECT_EQ(selected_area_lines(r, areas), want);
  // The longest line here has 10 characters, so the minimum width applies; the tag below gives 4 +
  // 17 = 21.
  EXPECT_EQ(area_window_width(want), 16);
  EXPECT_EQ(area_window_width({"  1 A_RATHER_LONG_TAG"}), 21);
  EXPECT_TRUE(selected_area_lines(testing::user("Y", 2), areas).empty());
}

}  // namespace
}  // namespace omusered
