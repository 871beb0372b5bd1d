// The example setup file the kit installs: its comment lines must set nothing by accident, and
// each switch it offers must turn on when its ';' is removed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "maildoor/bbsdata/setup_file.h"
#include "maildoor/bbsdata/test_support.h"
#include "platform/testing/file_bytes.h"

namespace maildoor::bbsdata {
namespace {

std::string example_text() {
  return platform::testing::slurp(std::string(OMV_SOURCE_DIR) + "/dist/DVNSETUP.CFG");
}

TEST(SetupExample, AsShippedSetsOnlyTheBoardIdentifierAndDefaults) {
  std::string text = example_text();
  ASSERT_FALSE(text.empty());
  SetupSettings s;
  testing::RecordingOutput out;
  apply_setup_lines(s, text, out);
  finish_setup(s, false, out);
  EXPECT_EQ(s.BBSID, "SAMPLE_1");
  EXPECT_EQ(out.stream, "");  // no warning at start-up
  SetupSettings defaults;
  EXPECT_EQ(s.PointNet, defaults.PointNet);
  EXPECT_EQ(s.Limit, defaults.Limit);
  EXPECT_FALSE(s.Point.has_value());
  EXPECT_EQ(s.NetMail, kNoNetMail);
  EXPECT_EQ(s.InDir, "");
  EXPECT_EQ(s.OutPath, "");
  EXPECT_EQ(s.SysOpOut, "");
  EXPECT_EQ(s.Include, "");
  EXPECT_FALSE(s.NoBuff || s.NoBREAK || s.DEFER || s.NoLogOff || s.NoBeep || s.ShowBar ||
               s.SHOWFILES || s.ShowPids || s.NewOnly || s.MKOMV || s.QWK);
}

TEST(SetupExample, EachOfferedLineWorksOnceUncommented) {
  std::string text;
  std::istringstream in(example_text());
  for (std::string line; std::getline(in, line);) {
    // Uncomment the lines that start with a keyword right after the ';'.
    if (line.size() > 1 && line[0] == ';' && line[1] != ' ') line.erase(0, 1);
    text += line + "\n";
  }
  SetupSettings s;
  testing::RecordingOutput out;
  apply_setup_lines(s, text, out);
  EXPECT_TRUE(s.NoBuff && s.NoBREAK && s.DEFER && s.NoLogOff && s.NoBeep && s.ShowBar &&
              s.SHOWFILES && s.ShowPids && s.NewOnly && s.MKOMV && s.QWK);
  EXPECT_TRUE(s.Point.has_value());
  EXPECT_EQ(s.NetMail, 1);
  EXPECT_EQ(s.InDir, "C:\\DVN");
  EXPECT_EQ(s.OutPath, "C:\\OUT\\");
  EXPECT_EQ(s.SysOpOut, "C:\\OUT\\");
  EXPECT_EQ(s.Include, "BULLETIN.TXT");
}

}  // namespace
}  // namespace maildoor::bbsdata
