#include "maildoor/bundle/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace maildoor::bundle {
namespace {

using namespace std::literals;

TEST(Summary, BulletinLosesEveryCtrlZAndKeepsItsLines) {
  MemorySink out;
  Summary s(out);
  // Read in text mode: CR LF and a lone LF both reach the file as CR LF; text after a Ctrl-Z
  // is copied too.
  s.copy_bulletin("Welcome\r\nto\x1A the\nboard\x1A\r\nafter\x1A"sv);
  EXPECT_EQ(out.bytes(), "Welcome\r\nto the\r\nboard\r\nafter");
}

TEST(Summary, BulletinIsFoundHereOrInTheSystemDirectoryOfARemoteAccessSystem) {
  MemoryBundleFiles files;
  files.inputs["C:\\RA\\TARVO.BBS"] = "system";
  EXPECT_EQ(read_bulletin(files, true, "C:\\RA\\"), "system");
  EXPECT_EQ(read_bulletin(files, false, "C:\\RA\\"), std::nullopt);
  files.inputs["TARVO.BBS"] = "here";
  EXPECT_EQ(read_bulletin(files, true, "C:\\RA\\"), "here");
}

TEST(Summary, MailToTheCaller) {
  MemorySink out;
  Summary s(out);
  s.to_you_heading();
  s.to_you_line(1234, 7, "LOCAL", "Abcdefghijklmnopqrstuvwxyz0123");
  // The line comes back with CR LF, for the screen's listing.
  EXPECT_EQ(s.to_you_line(5, 200, "NETMAIL", "Bob"),
            "Mesg# 5 in Group 200 (NETMAIL) From Bob                      \r\n");
  EXPECT_EQ(out.bytes(),
            "\r\n\r\nMessage(s) Addressed to You:\r\n\r\n"
            "Mesg# 1234 in Group 7 (LOCAL) From Abcdefghijklmnopqrstuvwx \r\n"
            "Mesg# 5 in Group 200 (NETMAIL) From Bob                      \r\n");

  // A line feed inside a field reaches the file in text mode, the screen as it is.
  MemorySink lf;
  Summary l(lf);
  EXPECT_EQ(l.to_you_line(9, 1, "A\nB", "Bob"),
            "Mesg# 9 in Group 1 (A\nB) From Bob                      \r\n");
  EXPECT_EQ(lf.bytes(), "Mesg# 9 in Group 1 (A\r\nB) From Bob                      \r\n");

  MemorySink none;
  Summary n(none);
  n.to_you_none();
  EXPECT_EQ(none.bytes(), "\r\n");
}

TEST(Summary, GroupCountsTwoToALine) {
  struct Case {
    std::vector<GroupCount> entries;
    std::string body;
  };
  std::string e1 = "  3 in Group  1 LOCAL           ";
  std::string e2 = "120 in Group 12 A_TAG_LONGER_THAN_16";  // the tag is not cut
  std::string e3 = "  1 in Group 200 NET             ";
  std::vector<Case> cases = {
      {{{3, 1, "LOCAL"}, {120, 12, "A_TAG_LONGER_THAN_16"}}, e1 + "       " + e2 + "\r\n"},
      // An odd last entry is followed by the seven blanks and then the line end.
      {{{3, 1, "LOCAL"}, {120, 12, "A_TAG_LONGER_THAN_16"}, {1, 200, "NET"}},
       e1 + "       " + e2 + "\r\n" + e3 + "       \r\n"},
      {{{1, 200, "NET"}}, e3 + "       \r\n"},
  };
  for (const Case& c : cases) {
    MemorySink out;
    Summary s(out);
    s.group_counts(c.entries);
    EXPECT_EQ(out.bytes(), "\r\n\r\nNumber of messages available (by group)\r\n\r\n" + c.body);
  }
}

TEST(Summary, DefaultGroupsFourToALine) {
  auto tag = [](std::string t) { return t + std::string(16 - t.size(), ' '); };
  struct Case {
    std::vector<std::string> tags;
    std::string body;
  };
  std::vector<Case> cases = {
      {{"A", "B", "C", "D"},
       tag("A") + "   " + tag("B") + "   " + tag("C") + "   " + tag("D") + "\r\n"},
      {{"A", "B", "C", "D", "E_TAG_LONGER_THAN_SIXTEEN"},
       tag("A") + "   " + tag("B") + "   " + tag("C") + "   " + tag("D") + "\r\n" +
           "E_TAG_LONGER_THA   \r\n"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    MemorySink out;
    Summary s(out);
    s.default_groups(c.tags);
    EXPECT_EQ(out.bytes(), "\r\n\r\nDefault Message Groups\r\n\r\n" + c.body);
  }
}

TEST(Summary, TextModeTurnsEveryLineFeedIntoCrLf) {
  MemorySink out;
  Summary s(out);
  s.write("a\n\rb\r\n");
  EXPECT_EQ(out.bytes(), "a\r\n\rb\r\r\n");
}

}  // namespace
}  // namespace maildoor::bundle
