/*
 * Checks wildcard search and whole-file reads against real files in a temporary directory.
 */
#include "scanlet/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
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
  // Expected order is by unsigned byte: 'B' is 42, '_' 5F, 'a' 61, 'b' 62, and C3 comes last.
  for (const char* name : {"b.pkt", "B.PKT", "a.Pkt", "_z.pkt", "\xc3\xa9.pkt", "c.out", "x.txt"})
    write(name, "data");
  // Its name fits the pattern, but a directory must not be listed.
  ASSERT_EQ(mkdir((dir_ + "/dir.pkt").c_str(), 0755), 0);
  DiskPackets disk(dir_);
  EXPECT_EQ(disk.find("*.pkt"),
            (std::vector<std::string>{"B.PKT", "_z.pkt", "a.Pkt", "b.pkt", "\xc3\xa9.pkt"}));
  EXPECT_EQ(disk.find("*.?ut"), (std::vector<std::string>{"c.out"}));
  EXPECT_TRUE(DiskPackets(dir_ + "/missing").find("*.pkt").empty());
}

TEST_F(DirectoryTest, ReadsWholeFilesAndTellsMissingOnesApart) {
  std::string content(100000, '\0');
  // Multiplying by 7 and narrowing to a byte runs through all 256 values before repeating, so NULs
  // and high bytes are read too.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  write("big.pkt", content);
  DiskPackets disk(dir_);
  auto data = disk.read("big.pkt");
  ASSERT_TRUE(data.has_value());
  ASSERT_EQ(data->size(), content.size());
  EXPECT_EQ(std::memcmp(data->data(), content.data(), content.size()), 0);
  EXPECT_EQ(disk.read("gone.pkt").error(), ReadError::NotFound);
  // The name exists here, so the failure must come back as Io, not as NotFound.
  ASSERT_EQ(mkdir((dir_ + "/dir.pkt").c_str(), 0755), 0);
  EXPECT_EQ(disk.read("dir.pkt").error(), ReadError::Io);
}

}  // namespace
}  // namespace scanlet
