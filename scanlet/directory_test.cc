#include "scanlet/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace scanlet {
namespace {

TEST(Wildcard, DosPatternsWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.pkt", "0001abcd.pkt", true},
      {"*.pkt", "0001ABCD.PKT", true},
      {"*.pkt", "x.pk", false},
      {"*.pkt", "x.pkt.bak", false},
      {"*.pkt", "a.b.pkt", true},
      {"*.?ut", "1234.OUT", true},
      {"*.?ut", "1234.hut", true},
      {"*.?ut", "1234.ut", false},
      {"*.?ut", "1234.cutx", false},
      {"*.?ut", "x.Cut", true},
      {"BAT?MAIL.*", "bat1mail.omv", true},
      {"BAT?MAIL.*", "batmail.omv", false},
      {"*", "", true},
      {"?", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/scanlet-dir-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  void write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
  }
  std::string dir_;
};

TEST_F(DirectoryTest, MatchingFilesInByteOrderOnly) {
  for (const char* name : {"b.pkt", "B.PKT", "a.Pkt", "_z.pkt", "\xc3\xa9.pkt", "c.out", "x.txt"})
    write(name, "data");
  ASSERT_EQ(mkdir((dir_ + "/dir.pkt").c_str(), 0755), 0);
  EXPECT_EQ(find_files(dir_, "*.pkt"),
            (std::vector<std::string>{"B.PKT", "_z.pkt", "a.Pkt", "b.pkt", "\xc3\xa9.pkt"}));
  EXPECT_EQ(find_files(dir_, "*.?ut"), (std::vector<std::string>{"c.out"}));
  EXPECT_TRUE(find_files(dir_ + "/missing", "*.pkt").empty());
}

TEST_F(DirectoryTest, ReadsWholeFilesAndTellsMissingOnesApart) {
  std::string content(100000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  write("big.pkt", content);
  DiskPackets disk(dir_);
  auto data = disk.read("big.pkt");
  ASSERT_TRUE(data.has_value());
  ASSERT_EQ(data->size(), content.size());
  EXPECT_EQ(std::memcmp(data->data(), content.data(), content.size()), 0);
  EXPECT_EQ(disk.read("gone.pkt").error(), ReadError::NotFound);
  ASSERT_EQ(mkdir((dir_ + "/dir.pkt").c_str(), 0755), 0);
  EXPECT_EQ(disk.read("dir.pkt").error(), ReadError::Io);
}

}  // namespace
}  // namespace scanlet
