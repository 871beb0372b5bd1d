/*
 * Checks how a setup text becomes a SetupSettings, first stage by stage and then end to end.
 * apply_setup_lines takes keyword lines into the settings, and finish_setup then completes values
 * such as the padded BBSID and the fallback NetMail board. The read_setup_file tests run the whole
 * path against a scratch DOS tree, including the search for the file and the naming of the NetMail
 * area. A RecordingOutput stands in for the caller, so warnings are compared as exact text and an
 * empty stream proves that none was sent.
 */
#include "maildoor/bbsdata/setup_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "maildoor/bbsdata/test_support.h"
#include "platform/testing/case_names.h"

namespace maildoor::bbsdata {
namespace {

using testing::RecordingOutput;
using testing::TempTree;

// One setup text and a test on the settings it leaves. A predicate replaces an expected value
// because a case may look at several fields, including ones that must stay untouched; `what` is
// both the test's name and its failure message.
struct LinesCase {
  const char* what;
  std::string text;
  std::function<bool(const SetupSettings&)> holds;
};

class SetupLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SetupLines, Apply) {
  SetupSettings s;
  RecordingOutput out;
  apply_setup_lines(s, GetParam().text, out);
  EXPECT_TRUE(GetParam().holds(s)) << GetParam().what;
}

// "SysOpOut " and 70 letters make 9 + 70 = 79 characters, so NoBuff begins the next read and
// counts as a keyword of its own. Limit 40000 is compared through uint16_t because a signed 16-bit
// field would hold it as 40000 - 65536 = -25536. In the InDir texts two backslashes of the source
// are one character: up to three at the end are dropped, a fourth stays.
INSTANTIATE_TEST_SUITE_P(
    Keywords, SetupLines,
    ::testing::Values(
        LinesCase{"defaults", "",
                  [](auto& s) {
                    // Later cases recognise an ignored line by these values: "PointNet" without
                    // its blank must leave 30027 in place.
                    return !s.NoBuff && !s.NoLogOff && s.PointNet == 30027 && !s.Point &&
                           s.NetMail == 32767 && s.Limit == 995 && s.LockBaud == 0 &&
                           s.BBSID.empty() && !s.QWK;
                  }},
        LinesCase{"any case", "nOlOgOfF\n", [](auto& s) { return s.NoLogOff && !s.DEFER; }},
        LinesCase{"NoBee and any letter", "NoBeex\n", [](auto& s) { return s.NoBeep; }},
        LinesCase{"more letters after NoBuff", "NoBuffering please\n",
                  [](auto& s) { return s.NoBuff; }},
        LinesCase{"DEFER sets NoLogOff", "DEFER\n", [](auto& s) { return s.DEFER && s.NoLogOff; }},
        LinesCase{"flags with blanks", "show pids\nNEW ONLY\nShowBar\nshowfiles\nmkomv\nNoBreak\n",
                  [](auto& s) {
                    return s.ShowPids && s.NewOnly && s.ShowBar && s.SHOWFILES && s.MKOMV &&
                           s.NoBREAK;
                  }},
        LinesCase{"QWK, off by default", "qwk\n", [](auto& s) { return s.QWK; }},
        LinesCase{"text lines are ignored", "; NoBuff\n  NoBuff\nOther\n",
                  [](auto& s) { return !s.NoBuff; }},
        LinesCase{"PointNet is not Point", "PointNet 5\n",
                  [](auto& s) { return s.PointNet == 5 && !s.Point; }},
        LinesCase{"PointNet needs its blank", "PointNet\n",
                  [](auto& s) { return s.PointNet == 30027 && !s.Point; }},
        LinesCase{"Point", "Point 5\n", [](auto& s) { return s.Point == 5; }},
        LinesCase{"Point without a value is present", "Point 7\nPoint \n",
                  [](auto& s) { return s.Point == 7; }},
        LinesCase{"Point without a number fixes 0", "Point \n",
                  [](auto& s) { return s.Point == 0; }},
        LinesCase{"Limit repeated", "Limit 300\nLimit 500\n",
                  [](auto& s) { return s.Limit == 500; }},
        LinesCase{"a number that does not parse", "Limit 300\nLimit lots\n",
                  [](auto& s) { return s.Limit == 300; }},
        LinesCase{"Limit above 32767 is kept as 16 bits", "Limit 40000\n",
                  [](auto& s) { return static_cast<uint16_t>(s.Limit) == 40000; }},
        LinesCase{"LockBaud", "LockBaud 19200\n", [](auto& s) { return s.LockBaud == 19200; }},
        LinesCase{"NetMail names the board", "NetMail 12\n",
                  [](auto& s) { return s.NetMail == 12 && s.netmail_board == 12; }},
        LinesCase{"Include cut to 12", "Include WELCOME-FILE.TXT\n",
                  [](auto& s) { return s.Include == "WELCOME-FILE"; }},
        LinesCase{"BBSID read as 7", "BBSID ABCDEFGHIJ\n",
                  [](auto& s) { return s.BBSID == "ABCDEFG"; }},
        LinesCase{"BBSID with an asterisk", "BBSID AB*CD\n",
                  [](auto& s) { return s.BBSID.empty(); }},
        LinesCase{"BBSID with a question mark", "BBSID GOOD\nBBSID A?\n",
                  [](auto& s) { return s.BBSID.empty(); }},
        LinesCase{"words", "SysOpOut C:\\OUT\nOutPath D:\\MAIL\\ extra\n",
                  [](auto& s) { return s.SysOpOut == "C:\\OUT" && s.OutPath == "D:\\MAIL\\"; }},
        LinesCase{"InDir loses one backslash", "InDir C:\\IN\\\n",
                  [](auto& s) { return s.InDir == "C:\\IN"; }},
        LinesCase{"InDir loses two", "InDir C:\\IN\\\\\n",
                  [](auto& s) { return s.InDir == "C:\\IN"; }},
        LinesCase{"InDir loses three", "InDir C:\\IN\\\\\\\n",
                  [](auto& s) { return s.InDir == "C:\\IN"; }},
        LinesCase{"InDir keeps a fourth", "InDir C:\\IN\\\\\\\\\n",
                  [](auto& s) { return s.InDir == "C:\\IN\\"; }},
        LinesCase{"a line is read 79 characters at a time",
                  "SysOpOut " + std::string(70, 'x') + "NoBuff\n",
                  [](auto& s) { return s.NoBuff && s.SysOpOut == std::string(70, 'x'); }}),
    platform::testing::named_by([](const LinesCase& c) { return std::string(c.what); }));

TEST(SetupLines, LongInDirIsCutWithALocalWarning) {
  SetupSettings s;
  RecordingOutput out;
  // 6 + 70 = 76 characters fit into one read of 79, so the cut to 64 comes from the limit on InDir
  // and not from the line length.
  apply_setup_lines(s, "InDir " + std::string(70, 'D') + "\n", out);
  EXPECT_EQ(s.InDir, std::string(64, 'D'));
  EXPECT_NE(out.local.find("InDir"), std::string::npos);
  EXPECT_EQ(out.stream, "");
}

struct FinishCase {
  std::string bbsid;
  std::string expected;
  std::string qwk;  // the BBSID a QWK packet names
};

class BbsId : public ::testing::TestWithParam<FinishCase> {};

// AB.C is cut at the dot, padded with underscores to seven characters and given a 1, which makes
// AB_____1; ABCDEFG is already full and only gains the 1. The QWK id has neither padding nor
// number and is in capitals, so x_y gives X_Y. An empty id stays empty instead of being padded.
TEST_P(BbsId, CutPaddedAndNumbered) {
  SetupSettings s;
  s.BBSID = GetParam().bbsid;
  RecordingOutput out;
  // False means not RemoteAccess, which keeps the NetMail warning out of the stream compared
  // below.
  finish_setup(s, false, out);
  EXPECT_EQ(s.BBSID, GetParam().expected);
  EXPECT_EQ(s.qwk_bbsid, GetParam().qwk);
  EXPECT_EQ(out.stream, GetParam().bbsid.empty() ? "\n\r*WARNING* BBS ID Missing\a\r\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Values, BbsId,
                         ::testing::Values(FinishCase{"ABCDEFG", "ABCDEFG1", "ABCDEFG"},
                                           FinishCase{"AB.C", "AB_____1", "AB"},
                                           FinishCase{"x_y", "x_y____1", "X_Y"},
                                           FinishCase{"", "", ""}),
                         platform::testing::named_by([](const FinishCase& c) {
                           // googletest does not accept an empty parameter name, so the empty id
                           // needs a word of its own.
                           return c.bbsid.empty() ? std::string("empty") : c.bbsid;
                         }));

// DiskBundleFiles relies on this directory ending with a backslash, so one is added when absent
// and not doubled when present.
TEST(FinishSetup, SysOpOutGetsOneBackslash) {
  RecordingOutput out;
  SetupSettings a, b;
  a.BBSID = b.BBSID = "B";
  a.SysOpOut = "C:\\OUT";
  b.SysOpOut = "C:\\OUT\\";
  finish_setup(a, false, out);
  finish_setup(b, false, out);
  EXPECT_EQ(a.SysOpOut, "C:\\OUT\\");
  EXPECT_EQ(b.SysOpOut, "C:\\OUT\\");
}

// NetMail still has its default here, and on RemoteAccess that becomes 201 with a warning. Board
// 201 names no area: a fresh table has no existing entry even after name_netmail_area.
TEST(FinishSetup, RemoteAccessWithoutNetMail) {
  RecordingOutput out;
  SetupSettings s;
  s.BBSID = "B";
  finish_setup(s, true, out);
  EXPECT_EQ(s.NetMail, 201);
  EXPECT_EQ(s.netmail_board, 201);
  EXPECT_EQ(out.stream, "\n\r*WARNING* NetMail Board ID Missing\a\r\n");
  AreaTable areas;
  name_netmail_area(s, areas);
  for (const auto& e : areas) EXPECT_FALSE(e.exists());
}

// A node's view of a DOS disk: drive C: is the tree's "c" and the current directory is c/node1.
// `tree` must be declared before `paths`, whose initialiser uses it. `call` points at this
// object's own `paths`, so a copy would still refer to the first object.
struct SetupSystem {
  TempTree tree;
  platform::DosPaths paths{{{'C', tree.path("c")}}, tree.path("c/node1")};
  BbsAccess call;
  BbsSystem sys;
  AreaTable areas;
  RecordingOutput out;
  SetupSystem() {
    tree.mkdir("c/node1");
    call.paths = &paths;
  }
};

// The file's NetMail 9 wins over the configured board 3, so area 9 is renamed while area 3 keeps
// its name.
TEST(ReadSetupFile, FromTheCurrentDirectoryInTextMode) {
  SetupSystem s;
  s.sys.bbs.netmail_board = 3;
  s.areas[3].name = "Mail";
  s.areas[3].tag = "MAIL";
  s.areas[9].name = "Nine";
  // The lower-case name must still be found. The CR has to be gone before InDir is trimmed, or the
  // backslash would not be its last character.
  s.tree.write_text("c/node1/dvnsetup.cfg", "BBSID MYBBS\r\nNetMail 9\r\nInDir C:\\IN\\\r\n");
  auto set = read_setup_file(s.call, s.sys, s.areas, s.out);
  EXPECT_EQ(set.BBSID, "MYBBS__1");
  EXPECT_EQ(set.InDir, "C:\\IN");
  EXPECT_EQ(set.netmail_board, 9);
  EXPECT_EQ(s.areas[9].name, "NETMAIL");
  EXPECT_EQ(s.areas[9].tag, "NETMAIL");
  EXPECT_EQ(s.areas[3].name, "Mail");
  EXPECT_EQ(s.out.stream, "");
}

// NetMail keeps 32767, the sign that the file set none, while netmail_board carries the configured
// 3. Any file that is found gets finished, so one without a BBSID brings the warning.
TEST(ReadSetupFile, ConfigNetMailBoardIsNamedWhenTheFileSetsNone) {
  SetupSystem s;
  s.sys.bbs.netmail_board = 3;
  s.tree.write_text("c/node1/DVNSETUP.CFG", "NoBuff\r\n");
  auto set = read_setup_file(s.call, s.sys, s.areas, s.out);
  EXPECT_EQ(set.netmail_board, 3);
  EXPECT_EQ(set.NetMail, 32767);
  EXPECT_EQ(s.areas[3].tag, "NETMAIL");
  EXPECT_EQ(s.out.stream, "\n\r*WARNING* BBS ID Missing\a\r\n");
}

// Without a file the finishing step leaves no trace, even on RemoteAccess: NetMail stays 32767
// instead of 201, and no missing id is reported.
TEST(ReadSetupFile, NoFileMeansDefaultsAndSilence) {
  SetupSystem s;
  s.call.ra_system = true;
  s.sys.ra_system = true;
  s.sys.ra.system_dir = "C:\\RA\\";
  s.areas[1].name = "keep";
  auto set = read_setup_file(s.call, s.sys, s.areas, s.out);
  EXPECT_EQ(set.NetMail, 32767);
  EXPECT_EQ(set.netmail_board, 0);
  EXPECT_EQ(s.out.stream, "");
  EXPECT_EQ(s.areas[1].name, "keep");
}

TEST(ReadSetupFile, SystemDirectoryOnlyOnRemoteAccess) {
  SetupSystem s;
  s.sys.ra.system_dir = "C:\\RA\\";
  s.tree.write_text("c/ra/DVNSETUP.CFG", "BBSID RA\r\nNetMail 2\r\n");
  // A filled system_dir is not enough; without the RemoteAccess flags the file in it is not found.
  EXPECT_EQ(read_setup_file(s.call, s.sys, s.areas, s.out).BBSID, "");
  s.call.ra_system = true;
  s.sys.ra_system = true;
  auto set = read_setup_file(s.call, s.sys, s.areas, s.out);
  EXPECT_EQ(set.BBSID, "RA_____1");
  EXPECT_EQ(set.netmail_board, 2);
}

}  // namespace
}  // namespace maildoor::bbsdata
