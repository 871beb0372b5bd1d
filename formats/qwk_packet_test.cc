/*
 * Checks the text files of a QWK packet and the conversion of message text against literal
 * expected bytes. Readers find most of these values by position, so the tests compare whole
 * outputs, line ends included, wherever they can. The text conversion is a table of named cases,
 * each of which runs through qwk_text alone.
 */
#include "formats/qwk_packet.h"

#include <gtest/gtest.h>

namespace formats {
namespace {

using namespace std::literals;

TEST(QwkControl, LinesInTheirPlacesWithTheConferencesAndTheFileNames) {
  QwkControl c{.bbs_name = "Sample Board",
               .place = "Dunvane",
               .phone = "+1 555 0100",
               .sysop = "Sam Sysop",
               .bbsid = "SAMPLE",
               .date = "01-04-2027",
               .time = "22:30:05",
               .caller = "Nina Moreau",
               .messages = 9,
               .conferences = {{1, "General"}, {2, "FidoNet chat"}},
               .hello = "",
               .news = "",
               .goodbye = ""};
  // The "1" after the message count 9 is two conferences less one; the next "1" is General's
  // number. The three empty lines at the end stand for the absent welcome, news and goodbye files.
  EXPECT_EQ(control_dat_text(c),
            "Sample Board\r\nDunvane\r\n+1 555 0100\r\nSam Sysop, Sysop\r\n0,SAMPLE\r\n"
            "01-04-2027,22:30:05\r\nNina Moreau\r\n\r\n0\r\n9\r\n1\r\n"
            "1\r\nGeneral\r\n2\r\nFidoNet chat\r\n\r\n\r\n\r\n");
}

TEST(QwkControl, ALineEndInAFieldDoesNotMoveTheLinesAfterIt) {
  QwkControl c{.bbs_name = "Two\r\nlines", .conferences = {{7, "Bad\nname"}}};
  const std::string t = control_dat_text(c);
  // The name is cut at its CR, so the second line end here is that of the empty place line.
  EXPECT_TRUE(t.starts_with("Two\r\n\r\n"));
  // The 0 is one conference less one, and 7 the conference's number.
  EXPECT_NE(t.find("\r\n0\r\n7\r\nBad\r\n"), std::string::npos);
}

TEST(QwkDoorId, DoorVersionAndSystemOpenTheFile) {
  EXPECT_EQ(door_id_text({"Dunvane", "1.40", "Hudson message base", "DVN"}),
            "DOOR = Dunvane\r\nVERSION = 1.40\r\nSYSTEM = Hudson message base\r\n"
            "CONTROLNAME = DVN\r\nMIXEDCASE = YES\r\n");
}

TEST(QwkToReader, AnAreaLineForEachConferenceTheCallerTakes) {
  // Conference 2 is not subscribed and gets no line; 300 shows that numbers beyond one byte are
  // written in full.
  EXPECT_EQ(toreader_text({{1, "General", true}, {2, "Other", false}, {300, "Big", true}}),
            "AREA 1 a\r\nAREA 300 a\r\n");
}

TEST(QwkStatus, ByPrivateAndRead) {
  EXPECT_EQ(qwk_status(false, false), ' ');
  EXPECT_EQ(qwk_status(false, true), '-');
  EXPECT_EQ(qwk_status(true, false), '+');
  EXPECT_EQ(qwk_status(true, true), '*');
}

TEST(QwkExtendedLines, OnlyValuesLongerThanTheirFieldSubjectFirst) {
  // The two sides of the limit: 25 characters still fit the header field, 26 need an extended
  // line.
  const std::string name25(25, 'n'), name26(26, 'm'), subject30(30, 's');
  EXPECT_EQ(qwk_extended_lines(name25, name25, name25), "");
  // The arguments run to, from, subject, but the subject's line comes out first.
  EXPECT_EQ(qwk_extended_lines(name26, "Bob", subject30),
            "Subject: " + subject30 + "\xE3" + "To: " + name26 + "\xE3");
  EXPECT_EQ(qwk_extended_lines("x", name26, "y"), "From: " + name26 + "\xE3");
  // A NUL ends the value, as in the message base.
  EXPECT_EQ(qwk_extended_lines("x", name25 + "\0tail"s, "y"), "");
}

TEST(QwkText, ConvertsLinesAsTheBoardShowsThem) {
  struct Case {
    std::string_view name;
    // An owned string, not a view: the cases with an "s" literal build a temporary that a view
    // would outlive.
    std::string hudson;
    std::string qwk;
  };
  // Literals are split after some hex escapes because an escape takes every hex digit that
  // follows: "\xE3b" would not be 0xE3 and then 'b'. The "s" suffix keeps embedded NULs. In
  // "a\0b\r\0\n" the NUL between CR and LF does not break the pair, so only one line end comes
  // out. The last case is long enough for the scan by eight-byte words, with converted and kept
  // high bytes in it.
  const Case cases[] = {
      {"CR ends a line", "one\rtwo\r", "one\xE3two\xE3"},
      {"the last line gets its end", "one\rtwo", "one\xE3two\xE3"},
      {"empty lines stay", "a\r\r\rb\r",
       "a\xE3\xE3\xE3"
       "b\xE3"},
      {"LF after CR is no second line", "a\r\nb\r\n",
       "a\xE3"
       "b\xE3"},
      {"a lone LF ends a line", "a\nb\n",
       "a\xE3"
       "b\xE3"},
      {"soft line ends are left out", "wrapped\x8D\nline\r", "wrappedline\xE3"},
      {"NULs are left out", "a\0b\r\0\n"s, "ab\xE3"},
      {"control lines are left out whole", "\x01MSGID: 1:2/3 4\rtext\r\x01PATH: 1/2", "text\xE3"},
      {"a ^A inside a line stays",
       "a\x01"
       "b\r",
       "a\x01"
       "b\xE3"},
      {"0xE3 becomes the stand-in", "\xE3=pi\r", "?=pi\xE3"},
      {"code page 437 is kept", "\xC9\xCD\xBB \x82t\xE9\r", "\xC9\xCD\xBB \x82t\xE9\xE3"},
      {"no text gives nothing", "", ""},
      {"only a control line gives nothing",
       "\x01"
       "CHRS: IBMPC 2\r",
       ""},
      {"long lines keep every byte",
       "A line of plain text\xE3 longer than a word\x8D\n, and \x82\xC9 more\r\n"
       "\x01PATH: 2/280\r\nSEEN-BY: 280/1\r",
       "A line of plain text? longer than a word, and \x82\xC9 more\xE3SEEN-BY: 280/1\xE3"},
  };
  for (const auto& c : cases) EXPECT_EQ(qwk_text(c.hudson), c.qwk) << c.name;
}

}  // namespace
}  // namespace formats
