/*
 * Drives area selection with scripted keys and compares the exact screen text, the area flags, the
 * caller's saved record and the log. The fixture sets up three areas and runs the whole dialogue
 * through select, while the listing tests call the two list functions directly on tables of their
 * own. A run yields -1 when the code under test returns normally and 255 when Ctrl-C ends the
 * call. Where one test runs the dialogue more than once, flags and remembered state carry over
 * from run to run, which one test relies on.
 */
#include "maildoor/menus/area_selection.h"

#include "maildoor/bundle/bundle_output.h"
#include "maildoor/bundle/summary.h"
#include "maildoor/call/output.h"
#include "maildoor/menus/menu_test_support.h"

namespace maildoor::menus {
namespace {

// The first line break closes the allowance text and the second belongs to the title itself, so
// this string fits directly after the allowance lines.
const std::string kTitle = "\r\n\r\n \xB2\xB1\xB0\xB1\xB2 DVN Area Selection \xB2\xB1\xB0\xB1\xB2";
// The menu as a caller without ANSI sees it: the same text with the colour marks dropped.
const std::string kMenu =
    "\r\n\n  <S>elect from Complete List\r\n  <A>dd Area(s) Not Selected\r\n"
    "  <D>elete Selected Area(s)\r\n\n\rOther keys return to config menu\r\n\n    ";
const std::string kSave = "\r\nSave these group selections as your \"default\"? (Y/N) ";
const std::string kPause = "\r\n        Press <ANY> key to continue...\r\n";

// One area of a listing without colour.
std::string entry(int i, const std::string& tag) { return cformat("%-3d%-16s", i, tag.c_str()); }

// Wraps the menu call so that a test can give its keys as one string and read back the flags as
// lists of area numbers.
class AreaSelection : public testing::MenuCall {
 protected:
  // Area 2 has no new mail and the other two do, so answering Y or N to the new-mail question
  // offers different groups. An area is open and unselected unless a test says otherwise.
  AreaSelection() {
    area(1, "General Chat", "GENERAL", 2);
    area(2, "Local Stuff", "LOCAL", 0);
    area(3, "Third Area", "THIRD", 5);
  }
  int select(std::string_view keys) {
    return run(keys, [&] { area_selection(door_, ctx()); });
  }
  std::vector<int> selected() const {
    std::vector<int> v;
    // Starts at 0 although area numbers start at 1, so a flag set by mistake in row 0 would show
    // up in the list.
    for (int i = 0; i <= 200; ++i)
      if (areas_[static_cast<size_t>(i)].default_selection) v.push_back(i);
    return v;
  }
  std::vector<int> open() const {
    std::vector<int> v;
    for (int i = 0; i <= 200; ++i)
      if (areas_[static_cast<size_t>(i)].open_areas) v.push_back(i);
    return v;
  }
  // Reads the saved record and not the table in memory, so it shows what a save really kept.
  std::vector<int> saved_areas() const {
    std::vector<int> v;
    auto r = saved();
    for (int i = 1; i <= 199; ++i)
      if (formats::is_default_area(r, i)) v.push_back(i);
    return v;
  }
};

TEST_F(AreaSelection, WithoutSavedDefaultsTheCompleteListComesWithItsNote) {
  area(3, "Third Area", "THIRD", 5, /*open=*/false);
  area(4, "", "ORPHAN", 1);  // a tag without a name is never offered
  // Selected beforehand so that the N given for group 2 has something to clear.
  areas_[2].default_selection = true;
  // N declines new mail only, ? shows the tag of group 1, Y takes it and N refuses group 2. X is
  // no answer to the save question and rings the bell, then N declines. Areas 3 and 4 use up no
  // key because they are not offered.
  EXPECT_EQ(select("N?YNXN"), -1);
  // 30 minutes at 30 messages each give 900, which is below the limit, so no line about a maximum
  // appears. The bell also sounds after the help text, since ? is not one of the accepted answers.
  EXPECT_EQ(take(),
            "At 2400 Baud, with 30 Minutes Available, You may Select up to 900 Messages\r\n"
            "You May Select More, but you would receive only the first 900 messages!\r\n" +
                kTitle +
                "\r\nNOTE:  You do not currently have a default selection of groups saved."
                "\r\n       In order to save one for future use, you must Select from all"
                "\r\n       groups and not from only groups with new mail.  If you do this"
                "\r\n       now, in the future you will only have to accept your defaults,"
                "\r\n       and the program will tell you how many new messages are waiting."
                "\r\n\nSelect Only from Groups with New Mail? (Y/N) NO\r\n\nDo you want:"
                "\r\nGroup 1 - \"General Chat\" (Y/N/?) ? "
                "\r\nArea Description is 'GENERAL' - Select? (Y/N) \aYes"
                "\r\nGroup 2 - \"Local Stuff\" (Y/N/?) ? NO" +
                kSave + "\aNO\r\n");
  EXPECT_EQ(selected(), std::vector<int>{1});
  EXPECT_EQ(open(), std::vector<int>{1});
  EXPECT_FALSE(defaults_accepted_);
  EXPECT_EQ(allowance_, 900);
  EXPECT_FALSE(formats::has_saved_defaults(saved()));
}

TEST_F(AreaSelection, NewMailOnlyDropsAreasWithoutNewMailAndTheSaveKeepsTheRest) {
  door_.call.ansi = true;
  open_log();
  // Area 2 starts out selected but has no new mail; it has to lose its selection without being
  // asked about.
  areas_[2].default_selection = true;
  // The four answers are new mail only, group 1, group 3 and the save.
  EXPECT_EQ(select("YYYY"), -1);
  std::string shown = take();
  // The number after each Yes is a running total: 2 after the first group, then 2 + 5 = 7. Group 3
  // keeps its own number although group 2 was skipped.
  const std::string list =
      "[31]Select Only from Groups with New Mail? (Y/N) [37]Yes[33][36]\r\n\nDo you want:[33]"
      "\r\nGroup 1 - (\x1b[0;1;5m2\x1b[0;1;33m New) \"[31]General Chat[33]\" (Y/N/?) ? "
      "[37]Yes[33] (\x1b[0;1;5m2\x1b[0;1;33m Selected)"
      "\r\nGroup 3 - (\x1b[0;1;5m5\x1b[0;1;33m New) \"[31]Third Area[33]\" (Y/N/?) ? "
      "[37]Yes[33] (\x1b[0;1;5m7\x1b[0;1;33m Selected)"
      "[37]" +
      kSave + "Yes!\r\n";
  // Has to stop the test when the output is too short: the subtraction in the next check is
  // unsigned and would wrap, and substr would throw.
  ASSERT_GE(shown.size(), list.size());
  EXPECT_EQ(shown.substr(shown.size() - list.size()), list);
  EXPECT_TRUE(defaults_accepted_);
  EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
  EXPECT_EQ(saved_areas(), (std::vector<int>{1, 3}));
  EXPECT_TRUE(formats::has_saved_defaults(saved()));
  EXPECT_TRUE(file("SYSTEM.LOG").ends_with(" DVN **CONFIG** User Selected 2 Message Areas\r\n"));
}

// Checks the allowance through the screen and through the stored figure. 200 minutes at 480 a
// minute show as 96000, more than 16 bits hold, while the stored allowance is the cap of 995. Five
// minutes below zero show as -75 and also get the cap.
TEST_F(AreaSelection, AllowanceBySpeedMinutesAndLimit) {
  struct Case {
    // Only whether this is 0 matters: the loop turns it into the SysOp flag, and the SysOp's text
    // shows no minutes.
    uint16_t record;
    uint32_t baud;
    const char* minutes;
    int16_t limit;
    std::string text;
    uint16_t allowance;
  } cases[] = {
      {5, 2400, "20", 500,
       "At 2400 Baud, with 20 Minutes Available, You may Select up to 600 Messages\r\n"
       "However, the Maximum Allowed on this board for one mailbag is 500\r\n"
       "You May Select More, but you would receive only the first 500 messages!\r\n",
       500},
      {5, 38400, "200", 995,
       "At 38400 Baud, with 200 Minutes Available, You may Select up to 96000 Messages\r\n"
       "However, the Maximum Allowed for the \"OMV\" Response Program is 995\r\n"
       "You May Select More, but you would receive only the first 995 messages!\r\n",
       995},
      {0, 38400, "200", 300,
       "As SysOp, You may Select up to 300 Messages\r\n"
       "You May Select More, but you would receive only the first 300 messages!\r\n",
       300},
      // Speeds the table does not list take the fastest row at or below them.
      {5, 115200, "2", 995,
       "At 115200 Baud, with 2 Minutes Available, You may Select up to 960 Messages\r\n"
       "You May Select More, but you would receive only the first 960 messages!\r\n",
       960},
      {5, 28800, "2", 995,
       "At 28800 Baud, with 2 Minutes Available, You may Select up to 480 Messages\r\n"
       "You May Select More, but you would receive only the first 480 messages!\r\n",
       480},
      {5, 14400, "10", 995,
       "At 14400 Baud, with 10 Minutes Available, You may Select up to 1200 Messages\r\n"
       "However, the Maximum Allowed for the \"OMV\" Response Program is 995\r\n"
       "You May Select More, but you would receive only the first 995 messages!\r\n",
       995},
      {5, 600, "10", 995,
       "At 300 Baud, with 10 Minutes Available, You may Select up to 50 Messages\r\n"
       "You May Select More, but you would receive only the first 50 messages!\r\n",
       50},
      {5, 0, "15", 995,
       "Local Access, with 15 Minutes Available, You may Select up to 900 Messages\r\n"
       "You May Select More, but you would receive only the first 900 messages!\r\n",
       900},
      {5, 1200, "-5", 995,
       "At 1200 Baud, with -5 Minutes Available, You may Select up to -75 Messages\r\n"
       "However, the Maximum Allowed for the \"OMV\" Response Program is 995\r\n"
       "You May Select More, but you would receive only the first 995 messages!\r\n",
       995},
  };
  // With saved defaults the dialogue stops at its menu, where Q leaves at once. Without them it
  // would go straight to the complete list and ask about groups.
  give_saved_defaults();
  for (const auto& c : cases) {
    sysop_record_ = c.record == 0;
    door_.call.baud = c.baud;
    door_.call.minutes_left = c.minutes;
    setup_.Limit = c.limit;
    EXPECT_EQ(select("Q"), -1);
    EXPECT_EQ(take(), c.text + kTitle + kMenu) << c.text;
    // The allowance is in place even though Q selected nothing.
    EXPECT_EQ(allowance_, c.allowance) << c.text;
  }
}

TEST_F(AreaSelection, AnotherKeyAtTheMenuAsksNothingAndSavesNothing) {
  door_.call.ansi = true;
  // The log is opened so that the empty file checked at the end means nothing was written to it.
  open_log();
  give_saved_defaults();
  areas_[1].default_selection = true;
  const auto before = areas_;
  // The menu takes any key as an answer, and one that is not S, A or D returns normally, hence -1
  // and not 255.
  EXPECT_EQ(select("\x03"), -1);  // not even Ctrl-C ends the call here
  EXPECT_TRUE(take().ends_with(
      "[44][36]\xB2\xB1\xB0\xB1\xB2 DVN Area Selection \xB2\xB1\xB0\xB1\xB2[0][1][33]"
      "\r\n\n  <[35]S[33]>elect from Complete List\r\n  <[35]A[33]>dd Area(s) Not Selected\r\n"
      "  <[35]D[33]>elete Selected Area(s)\r\n\n\r[37]Other keys return to config menu\r\n\n    "));
  EXPECT_EQ(selected(), std::vector<int>{1});
  EXPECT_EQ(open(), (std::vector<int>{1, 2, 3}));
  // The record counts as having defaults but names no area. Area 1, selected only in memory, would
  // appear here if leaving the menu had saved.
  EXPECT_TRUE(saved_areas().empty());
  EXPECT_EQ(file("SYSTEM.LOG"), "");
}

// Follows three numbers that add nothing. 201 is out of range, 7 has no tag, and 0x reads as 0 and
// ends the loop; the last N declines the save.
TEST_F(AreaSelection, AddingListsBothKindsAndTakesOnlyTaggedAreas) {
  open_log();
  give_saved_defaults();
  areas_[1].default_selection = true;
  area(7, "Seven", "", 3, /*open=*/false);  // a name without a tag cannot be added
  EXPECT_EQ(select("A201\r7\r0x\rN"), -1);
  // Area 7 is missing because the listing goes by tag. The separator also follows the last entry,
  // since only a fourth entry ends its row by itself.
  const std::string unselected_2_3 = "\r\nAvailable Unselected Groups\r\n\r\n" + entry(2, "LOCAL") +
                                     "\xB3" + entry(3, "THIRD") + "\xB3\r\n";
  const std::string prompt = "\r\nArea number to Add? (press <ENTER> to exit) ";
  // The default listing comes once before the first question and once after the loop, while the
  // unselected listing comes back before each question. After a typed number stand the carriage
  // return of the field and the line break that add_areas sends.
  EXPECT_EQ(take(), std::string("At 2400 Baud, with 30 Minutes Available, You may Select up to "
                                "900 Messages\r\nYou May Select More, but you would receive only "
                                "the first 900 messages!\r\n") +
                        kTitle + kMenu +
                        "Default Message Groups (highlighted = new messages)\r\n\n" +
                        entry(1, "GENERAL") + "\xB3\r\n" +       //
                        unselected_2_3 + prompt + "201\r\r\n" +  //
                        unselected_2_3 + prompt + "7\r\r\n" +    //
                        unselected_2_3 + prompt + "0x\r\r\n" +   // no number: the end
                        "\r\nDefault Message Groups (highlighted = new messages)\r\n\n" +
                        entry(1, "GENERAL") + "\xB3\r\n" + kSave + "NO\r\n");
  EXPECT_EQ(selected(), std::vector<int>{1});
  // Area 7 stays closed, so its number was refused before either flag was touched.
  EXPECT_EQ(open(), (std::vector<int>{1, 2, 3}));
}

TEST_F(AreaSelection, AddingAnAreaSetsItForThisCallAndTheSave) {
  open_log();
  give_saved_defaults();
  areas_[1].default_selection = true;
  // Closed on purpose: adding the area has to open it for this call as well as select it.
  areas_[2].open_areas = false;
  // The second carriage return is an empty field, which reads as 0 and ends the adding; Y then
  // saves.
  EXPECT_EQ(select("A2\r\rY"), -1);
  std::string shown = take();
  // Right after 2 is added, the next listing holds only area 3, so the change takes effect within
  // the loop.
  EXPECT_NE(
      shown.find("2\r\r\n\r\nAvailable Unselected Groups\r\n\r\n" + entry(3, "THIRD") + "\xB3\r\n"),
      std::string::npos);
  EXPECT_TRUE(shown.ends_with("\r\n\r\nDefault Message Groups (highlighted = new messages)\r\n\n" +
                              entry(1, "GENERAL") + "\xB3" + entry(2, "LOCAL") + "\xB3\r\n" +
                              kSave + "Yes!\r\n"));
  EXPECT_EQ(selected(), (std::vector<int>{1, 2}));
  EXPECT_EQ(open(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(saved_areas(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(file("SYSTEM.LOG").ends_with(" DVN **CONFIG** User Selected 2 Message Areas\r\n"));
}

TEST_F(AreaSelection, AddingWhenEveryAreaIsSelectedSaysSo) {
  give_saved_defaults();
  for (int i : {1, 2, 3}) areas_[static_cast<size_t>(i)].default_selection = true;
  // With nothing left to add no number is asked for, so N already answers the save question.
  EXPECT_EQ(select("AN"), -1);
  // The heading goes out before the listing has counted anything, so it appears above the message
  // even when no area follows.
  EXPECT_TRUE(
      take().ends_with("\r\nAvailable Unselected Groups\r\n\r\n"
                       "\r\nNo Available Area Unselected...\r\n" +
                       kSave + "NO\r\n"));
}

TEST_F(AreaSelection, DeletingByNumberUntilNoneIsLeft) {
  give_saved_defaults();
  areas_[1].default_selection = true;
  areas_[3].default_selection = true;
  // 2 is not selected and 250 is no area: neither changes anything.
  EXPECT_EQ(select("D2\r250\r3\r1\rN"), -1);
  const std::string prompt = "\n\rArea number to Delete? (press <ENTER> to exit) ";
  const std::string head = "Default Message Groups (highlighted = new messages)\r\n\n";
  const std::string both = head + entry(1, "GENERAL") + "\xB3" + entry(3, "THIRD") + "\xB3\r\n";
  // Each round shows the list as the last number left it: 2 and 250 leave both entries, 3 leaves
  // only the first. After 1 the count is 0 and the loop ends without an empty field, so the N left
  // over answers the save question.
  EXPECT_TRUE(take().ends_with(kMenu + both + prompt + "2\r\r\n\r\n" + both + prompt +
                               "250\r\r\n\r\n" + both + prompt + "3\r\r\n\r\n" + head +
                               entry(1, "GENERAL") + "\xB3\r\n" + prompt + "1\r\r\n\r\n" + head +
                               "\n\rYou have no areas left to delete...\n\r" + kSave + "NO\r\n"));
  // A deleted number leaves the area closed for this call, as an unselected area is at pack time.
  EXPECT_TRUE(selected().empty());
  EXPECT_TRUE(open().empty());
}

TEST_F(AreaSelection, TheSecondCompleteListOffersTheAreasOpenAtTheFirst) {
  area(4, "Fourth", "FOURTH", 0, /*open=*/false);
  // The first run refuses all three groups, which closes them. The flags set aside before its
  // questions still say that 1 to 3 were open and 4 was not.
  EXPECT_EQ(select("NNNNN"), -1);
  EXPECT_TRUE(open().empty());
  areas_[4].open_areas = true;  // opened since: still not offered
  take();
  // N, then Y, N and Y for groups 1 to 3, then N to the save. If area 4 were offered, the last N
  // would go to it and the save question would have no key.
  EXPECT_EQ(select("NYNYN"), -1);
  std::string shown = take();
  EXPECT_NE(shown.find("\r\nGroup 1 - \"General Chat\" (Y/N/?) ? Yes"
                       "\r\nGroup 2 - \"Local Stuff\" (Y/N/?) ? NO"
                       "\r\nGroup 3 - \"Third Area\" (Y/N/?) ? Yes" +
                       kSave),
            std::string::npos);
  // Area 4 is closed again although the test had opened it, because the flags set aside by the
  // first run replaced the current ones.
  EXPECT_EQ(open(), (std::vector<int>{1, 3}));
}

TEST_F(AreaSelection, CtrlCAtAQuestionEndsTheCallAt255WithoutASave) {
  open_log();
  // The three scripts break off at different questions: new mail only, group 1 and group 3. Area
  // flags may have changed by then, but the record and the log are written only after a Y to the
  // save question.
  for (const char* keys : {"\x03", "N\x03", "NYN\x03"}) {
    EXPECT_EQ(select(keys), 255) << keys;
    EXPECT_FALSE(formats::has_saved_defaults(saved())) << keys;
  }
  EXPECT_EQ(file("SYSTEM.LOG"), "");
}

// Covers a partial last row, a full one and an empty list. Five entries need a closing line break
// after the fifth, eight end with their second row, and none at all leaves just the heading.
TEST_F(AreaSelection, DefaultGroupListingsEndTheirLinesByFours) {
  struct Case {
    int count;
    std::string screen;  // E(n) is entry n
    std::string summary;
  };
  const std::string s = "\xB3";
  auto e = [](int i) { return entry(i, cformat("TAG%d", i)); };
  // In the summary the tags are also 16 wide, but three blanks take the place of the separator and
  // the numbers are left out.
  auto t = [](int i) { return cformat("%-16s", cformat("TAG%d", i).c_str()); };
  Case cases[] = {
      {5, e(1) + s + e(2) + s + e(3) + s + e(4) + "\r\n" + e(5) + s + "\r\n",
       t(1) + "   " + t(2) + "   " + t(3) + "   " + t(4) + "\r\n" + t(5) + "   \r\n"},
      {8,
       e(1) + s + e(2) + s + e(3) + s + e(4) + "\r\n" + e(5) + s + e(6) + s + e(7) + s + e(8) +
           "\r\n",
       t(1) + "   " + t(2) + "   " + t(3) + "   " + t(4) + "\r\n" + t(5) + "   " + t(6) + "   " +
           t(7) + "   " + t(8) + "\r\n"},
      {0, "", ""},
  };
  for (const auto& c : cases) {
    areas_ = {};
    // These areas have no name and are listed all the same, since a listing goes by tag; only the
    // complete list needs a name.
    for (int i = 1; i <= c.count; ++i) area(i, "", cformat("TAG%d", i), 0, true, true);
    // One area for each reason to be left out: 20 has a tag but is not selected, 21 is selected
    // but has no tag. Neither may reach the screen or the summary.
    area(20, "", "NOTSELECTED", 0);
    area(21, "Untagged", "", 0, true, true);
    bundle::MemorySink sink;
    bundle::Summary summary(sink);
    // Starts at a value no listing returns, so a call that did not run cannot pass for an empty
    // list.
    int n = -1;
    EXPECT_EQ(run("", [&] { n = list_default_groups(door_, areas_, &summary); }), -1);
    EXPECT_EQ(n, c.count);
    EXPECT_EQ(take(), "Default Message Groups (highlighted = new messages)\r\n\n" + c.screen);
    EXPECT_EQ(sink.bytes(), c.summary) << c.count;
    // The unselected listing of the same areas, counted the other way round.
    EXPECT_EQ(run("", [&] { n = list_unselected_groups(door_, areas_, 7); }), -1);
    // Only area 20 is left for the other listing: 21 has no tag there either.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(take(),
              "\r\nAvailable Unselected Groups\r\n\r\n" + entry(20, "NOTSELECTED") + s + "\r\n");
  }
}

TEST_F(AreaSelection, ListingsHighlightNewMailInColour) {
  door_.call.ansi = true;
  areas_ = {};
  area(1, "", "QUIET", 0, true, true);
  area(12, "", "BUSY", 4, true, true);
  area(130, "", "OTHER", 1);
  EXPECT_EQ(run("", [&] { list_default_groups(door_, areas_, nullptr); }), -1);
  // The number carries the marks 1 and 36 and is right-aligned in three columns. Only BUSY, which
  // has new mail, gets a 1 before its tag, and the 0 after each tag keeps the separator plain.
  EXPECT_EQ(take(),
            "Default Message Groups (highlighted = new messages)\r\n\n[0]"
            "[1][36]  1[0]QUIET           [0]\xB3[1][36] 12[0][1]BUSY            [0]\xB3[1]\r\n");
  // This listing swaps in 33 and 1 for the number, so the two kinds can be told apart on a colour
  // screen.
  EXPECT_EQ(run("", [&] { list_unselected_groups(door_, areas_, 0); }), -1);
  EXPECT_EQ(
      take(),
      "\r\nAvailable Unselected Groups\r\n\r\n[33][1]130[0][1]OTHER           [0]\xB3[1]\r\n");
}

TEST_F(AreaSelection, LongListingsPauseBeforeTheScreenFills) {
  areas_ = {};
  // Areas 1 to 76 are selected, enough to pass 72 once. Areas 77 to 80 and the 120 that follow
  // make up the 124 unselected ones.
  for (int i = 1; i <= 80; ++i) area(i, "", cformat("T%d", i), 0, true, i <= 76);
  for (int i = 81; i <= 200; ++i) area(i, "", cformat("U%d", i), 0);
  // The default listing pauses after 72 areas.
  EXPECT_EQ(run("x", [&] { list_default_groups(door_, areas_, nullptr); }), -1);
  std::string shown = take();
  EXPECT_NE(shown.find(entry(72, "T72") + "\r\n" + kPause + "\r\n" + entry(73, "T73")),
            std::string::npos);
  // The first and last match being the same place means there is only one pause; the check before
  // it has made sure there is one at all.
  EXPECT_EQ(shown.find("Press"), shown.rfind("Press"));
  // The unselected listing of 124 areas from line 7: one pause, once 24 lines are in use.
  EXPECT_EQ(run("xx", [&] { list_unselected_groups(door_, areas_, 7); }), -1);
  shown = take();
  // Maps a position in the unselected listing to its area: the first four are 77 to 80, and the
  // fifth is 81. u(68) is area 144.
  auto u = [&](int k) {  // the k-th unselected area
    int i = k <= 4 ? 76 + k : 80 + (k - 4);
    return entry(i, cformat(i <= 80 ? "T%d" : "U%d", i));
  };
  // Entry 68 ends the seventeenth row, and 7 + 17 = 24 brings the pause. The 56 entries after it
  // fill 14 rows, too few for another.
  EXPECT_NE(shown.find(u(68) + "\r\n\r\n" + kPause + u(69)), std::string::npos);
  EXPECT_EQ(shown.find("Press"), shown.rfind("Press"));
  // From more than 21 lines in use the listing pauses first.
  EXPECT_EQ(run("x", [&] { list_unselected_groups(door_, areas_, 22); }), -1);
  EXPECT_TRUE(take().starts_with(kPause + "\r\nAvailable Unselected Groups"));
}

}  // namespace
}  // namespace maildoor::menus
