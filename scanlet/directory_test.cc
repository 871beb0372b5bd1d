/*
 * Runs DiskPackets on real files in a scratch directory: one test for the names a wildcard finds
 * and their order, one for reading a packet to its end and for the errors of names that cannot be
 * opened or read. The test fills the directory before it searches.
 */
#include "scanlet/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/testing/temp_dir.h"

namespace scanlet {
namespace {

class DirectoryTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& content) { tmp_.write(name, content); }
  platform::testing::TempDir tmp_;
  const std::string dir_ = tmp_.path();
};
TEST_F(DirectoryTest, MatchingFilesInByteOrderOnly) {
  for (const char* name : {"b.pkt", "B.PKT", "a.Pkt", "_z.pkt", "\xc3\xa9.pkt", "c.out", "x.txt"})
    write(name, "data");
  ASSERT_EQ(mkdir((dir_ + "/dir.pkt").c_str(), 0755), 0);
  DiskPackets disk(dir_);
  EXPECT_EQ(disk.find("*.pkt"),
            (std::vector<std::string>{"B.PKT", "_z.pkt", "a.Pkt", "b.pkt", "\xc3\xa9.pkt"}));
  EXPECT_EQ(disk.find("*.?ut"), (std::vector<std::string>{"c.out"}));
  EXPECT_TRUE(DiskPackets(dir_ + "/missing").find("*.pkt").empty());
}

TEST_F(DirectoryTest, ReadsFilesFrontToBackAndTellsMissingOnesApart) {
  std::string content(100000, '\0');
  // The pattern repeats every 256 bytes and 30000 leaves 48 over, so a chunk read again from
  // offset 0 would not match.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  write("big.pkt", content);
  DiskPackets disk(dir_);
  auto packet = disk.open("big.pkt");
  ASSERT_TRUE(packet.has_value());
  std::string got;
  std::byte buf[30000];
  for (;;) {
    auto n = (*packet)->read(buf);
    ASSERT_TRUE(n.has_value());
    if (*n == 0) break;
    got.append(reinterpret_cast<const char*>(buf), *n);
  }
  EXPECT_EQ(got, content);
  EXPECT_EQ(disk.open("gone.pkt").error(), ReadError::NotFound);
  ASSERT_EQ(mkdir((dir_ + "/dir.pkt").c_str(), 0755), 0);
  // The directory opens, but the one-byte probe read fails, hence Io.
  EXPECT_EQ(disk.open("dir.pkt").error(), ReadError::Io);
}

}  // namespace
}  // namespace scanlet
