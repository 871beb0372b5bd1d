/*
 * Checks the user list, the rereading of one user and the search for the file against small
 * fixture files in a temporary directory. The reread test keeps one list while the file under it
 * is rewritten, so its entries go stale on purpose. Results are nested: the outer expected tells
 * whether the file could be read, the inner optional whether the user was found.
 */
#include "omusered/user_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "omusered/test_support.h"

namespace omusered {
namespace {

using testing::TempDir;
using testing::user;
using testing::user_file;
using testing::write_bytes;

std::vector<std::string> names(const std::vector<UserEntry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.record.name);
  return out;
}

TEST(UserList, BetweenTheSentinels) {
  TempDir t;
  write_bytes(t / "DVN_CONF.SYS", user_file({}));
  auto empty = read_user_list(t / "DVN_CONF.SYS");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // Records after the closing sentinel are no users.
  auto bytes = user_file({user("ANNE", 1), user("BOB", 2)});
  auto tail = formats::encode(user("ZED", 3));
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  write_bytes(t / "DVN_CONF.SYS", bytes);
  auto two = read_user_list(t / "DVN_CONF.SYS");
  ASSERT_TRUE(two);
  EXPECT_EQ(names(*two), (std::vector<std::string>{"ANNE", "BOB"}));
  // The opening record fills place 0 and ANNE place 1, which puts BOB at place 2.
  EXPECT_EQ((*two)[1].offset, 2 * formats::kDoorUserSize);
  EXPECT_EQ((*two)[1].record.point, 2);
}

TEST(UserList, AFileCutShortEndsAtItsLastWholeRecord) {
  TempDir t;
  auto bytes = user_file({user("ANNE", 1), user("BOB", 2)});
  // Four records less one less 10 bytes: BOB's read comes back 10 bytes short, which ends the list
  // without an error.
  bytes.resize(bytes.size() - formats::kDoorUserSize - 10);  // no closing record, BOB cut
  write_bytes(t / "DVN_CONF.SYS", bytes);
  auto list = read_user_list(t / "DVN_CONF.SYS");
  ASSERT_TRUE(list);
  EXPECT_EQ(names(*list), (std::vector<std::string>{"ANNE"}));
  // A missing file is an error, unlike a file with no users, which gives an empty list.
  EXPECT_FALSE(read_user_list(t / "NONE.SYS"));
}

TEST(Reread, TheRecordAtTheLinesOwnPlace) {
  TempDir t;
  const std::string base = "ALEXANDRA CHRISTINA MONTG";  // 25 characters
  write_bytes(t / "DVN_CONF.SYS",
              user_file({user(base + "OMERY", 1, {5}), user(base + "OMERY-SMITH", 2, {9})}));
  auto list = read_user_list(t / "DVN_CONF.SYS");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);

  auto second = reread_user(t / "DVN_CONF.SYS", (*list)[1]);
  ASSERT_TRUE(second);
  ASSERT_TRUE(*second);
  EXPECT_EQ((*second)->record.point, 2);
  EXPECT_TRUE(formats::is_default_area((*second)->record, 9));

  // A new user sorted in front moves every later record one place on: the user is found there
  // by the whole name, never as the first of two that share 25 characters.
  write_bytes(t / "DVN_CONF.SYS", user_file({user("AARON", 3), user(base + "OMERY", 1, {5}),
                                             user(base + "OMERY-SMITH", 2, {9})}));
  // The stale offset, place 2, now holds the shorter name, so the match there fails and the scan
  // finds the user at place 3.
  auto moved = reread_user(t / "DVN_CONF.SYS", (*list)[1]);
  ASSERT_TRUE(moved);
  ASSERT_TRUE(*moved);
  EXPECT_EQ((*moved)->offset, 3 * formats::kDoorUserSize);
  EXPECT_EQ((*moved)->record.point, 2);

  // A file cut before the record holds nothing at its place.
  write_bytes(t / "DVN_CONF.SYS", user_file({}));
  // With two records left, a read at place 2 returns no bytes; the scan then finds no users, which
  // is a successful nullopt.
  auto gone = reread_user(t / "DVN_CONF.SYS", (*list)[1]);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);

  std::filesystem::remove(t / "DVN_CONF.SYS");
  // Without the file the answer is an error, not "user gone".
  EXPECT_FALSE(reread_user(t / "DVN_CONF.SYS", (*list)[1]));
}

TEST(FindUserFile, CurrentDirectoryThenTheSystemDirectoryOfRemoteAccess) {
  TempDir t;
  std::filesystem::create_directories(t / "NODE");
  platform::DosPaths paths({{'C', t.path()}}, t / "NODE");
  // The name on disk is in lower case, so the search has to ignore case and return the host's own
  // spelling.
  write_bytes(t / "SYS/dvn_conf.sys", user_file({}));
  BbsSystem quick;
  quick.ra.system_dir = "C:\\SYS\\";
  BbsSystem ra = quick;
  ra.ra_system = true;
  // The system directory is set here too, but without ra_system it is not searched.
  EXPECT_FALSE(find_user_file(paths, quick));
  EXPECT_EQ(find_user_file(paths, ra), t / "SYS/dvn_conf.sys");
  // Once both directories hold the file, the current one wins.
  write_bytes(t / "NODE/DVN_CONF.SYS", user_file({}));
  EXPECT_EQ(find_user_file(paths, ra), t / "NODE/DVN_CONF.SYS");
}

}  // namespace
}  // namespace omusered
