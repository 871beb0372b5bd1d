#include "tools/sample_system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "maildoor/bbsdata/test_support.h"

namespace {

namespace fs = std::filesystem;
using bbsdata::testing::TempTree;

std::map<std::string, std::string> contents(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    out[fs::relative(e.path(), root).string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return out;
}

TEST(SampleSystem, SameSeedSameFiles) {
  for (bool ra : {false, true}) {
    TempTree a, b, c;
    ASSERT_TRUE(sample::write_system(sample::make_system(7, ra, false), a.root()));
    ASSERT_TRUE(sample::write_system(sample::make_system(7, ra, false), b.root()));
    ASSERT_TRUE(sample::write_system(sample::make_system(8, ra, false), c.root()));
    EXPECT_EQ(contents(a.root()), contents(b.root()));
    EXPECT_NE(contents(a.root()), contents(c.root()));
  }
}

TEST(SampleSystem, LayoutOfBothKinds) {
  TempTree t;
  auto ra = sample::write_system(sample::make_system(1, true, true), t.path("ra"));
  ASSERT_TRUE(ra);
  for (const char* f : {"NODE1/DORINFO1.DEF", "NODE1/EXITINFO.BBS", "RA/CONFIG.RA",
                        "RA/MESSAGES.RA", "RA/USERS.BBS", "RA/AREAS.BBS", "RA/DVNSETUP.CFG",
                        "RA/DVN_CONF.SYS", "MSGBASE/LASTREAD.BBS"})
    EXPECT_TRUE(t.exists(std::string("ra/") + f)) << f;
  EXPECT_EQ(ra->ra, "C:\\RA\\");
  auto dorinfo = t.read("ra/NODE1/DORINFO1.DEF");
  std::string text(reinterpret_cast<const char*>(dorinfo.data()), dorinfo.size());
  EXPECT_NE(text.find("\r\nCOM1\r\n2400 BAUD,N,8,1\r\n"), std::string::npos);

  auto bbs = sample::write_system(sample::make_system(1, false, false), t.path("qbbs"));
  ASSERT_TRUE(bbs);
  for (const char* f : {"DORINFO1.DEF", "EXITINFO.BBS", "CONFIG.BBS", "USERS.BBS", "LASTREAD.BBS",
                        "AREAS.BBS", "DVNSETUP.CFG", "DVN_CONF.SYS"})
    EXPECT_TRUE(t.exists(std::string("qbbs/NODE1/") + f)) << f;
  EXPECT_EQ(bbs->ra, "");
}

TEST(SampleSystem, ExtraWritersRunAfterTheBbsFiles) {
  TempTree t;
  auto sys = sample::make_system(3, false, false);
  sys.extras.push_back(
      [](const sample::System&, const sample::Layout& l) -> std::expected<void, std::string> {
        if (!fs::exists(l.node + "/CONFIG.BBS")) return std::unexpected("too early");
        std::ofstream(l.node + "/TARVO.BBS") << "Welcome\r\n";
        return {};
      });
  ASSERT_TRUE(sample::write_system(sys, t.root()));
  EXPECT_TRUE(t.exists("NODE1/TARVO.BBS"));
}

TEST(SampleSystemCommand, PrintsTheShellLines) {
  TempTree t;
  std::string cmd =
      std::string(OMV_BIN_DIR) + "/sample-system --dir " + t.path("sys") + " --ra --seed 4";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0);
  EXPECT_EQ(out, "export MAILDOOR_DRIVES='C=" + t.path("sys") + "'\nexport RA='C:\\RA\\'\ncd '" +
                     t.path("sys") + "/NODE1'\n");
  EXPECT_TRUE(t.exists("sys/RA/CONFIG.RA"));
  EXPECT_TRUE(t.exists("sys/MSGBASE/MSGHDR.BBS"));
  EXPECT_TRUE(t.exists("sys/MSGBASE/MSGTXT.BBS"));
  EXPECT_TRUE(t.exists("sys/MSGBASE/MSGTOIDX.BBS"));
  EXPECT_NE(::system((std::string(OMV_BIN_DIR) + "/sample-system --seed 4 2>/dev/null").c_str()),
            0);
}

}  // namespace
