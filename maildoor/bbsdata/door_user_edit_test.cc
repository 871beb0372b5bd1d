// The SysOp's changes and removals of door user records, beside doors using the same file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "maildoor/bbsdata/door_user_file.h"
#include "maildoor/bbsdata/test_support.h"

namespace maildoor::bbsdata {
namespace {

using formats::kDoorUserSize;
using testing::RecordingOutput;
using testing::TempTree;

constexpr const char* kRel = "c/node1/DVN_CONF.SYS";

struct EditedFile {
  TempTree tree;
  platform::DosPaths paths{{{'C', tree.path("c")}}, tree.path("c/node1")};
  BbsAccess call;
  BbsSystem sys;
  EditedFile() {
    tree.mkdir("c/node1");
    call.paths = &paths;
  }
  std::string host() const { return tree.path(kRel); }
  // Stores the sentinels around the users; each name is followed by junk after its NUL, which a
  // rewrite must carry over as it is.
  void store(const std::vector<std::string>& names) const {
    std::vector<std::byte> data;
    auto add = [&](auto r) { data.insert(data.end(), r.begin(), r.end()); };
    add(formats::door_user_sentinel(std::byte{0}));
    int16_t point = 1;
    for (const auto& n : names) {
      auto r = formats::new_door_user(n);
      r.point = point++;
      auto bytes = formats::encode(r);
      bytes[formats::kDoorUserNameSize - 1] = std::byte{'~'};
      add(bytes);
    }
    add(formats::door_user_sentinel(std::byte{0xFF}));
    tree.write(kRel, data);
  }
  std::vector<std::byte> bytes() const { return tree.read(kRel); }
};

std::vector<std::byte> without_record(std::vector<std::byte> data, size_t index) {
  auto at = data.begin() + static_cast<long>(index * kDoorUserSize);
  data.erase(at, at + kDoorUserSize);
  return data;
}

TEST(DoorUserEdit, AChangeKeepsWhatADoorWroteMeanwhile) {
  EditedFile f;
  f.store({"ANNE", "BOB", "CAROL"});
  const uint64_t seen_at = 2 * kDoorUserSize;  // where the SysOp's list saw BOB
  // Meanwhile a door adds a caller before BOB and counts BOB's mailbag.
  RecordingOutput out;
  DoorUserFile caller(f.call, f.sys);
  auto aaron = caller.look_up("AARON", out);
  ASSERT_TRUE(caller.save(aaron, {}, out));
  auto bob = caller.look_up("BOB", out);
  bob.record.mailbags_downloaded = 7;
  bob.record.messages_downloaded = 123;
  ASSERT_TRUE(caller.save(bob, {}, out));
  std::vector<std::byte> want = f.bytes();

  auto done = update_door_user(f.host(), "BOB", seen_at, [](formats::DoorUserRecord& r) {
    formats::set_protocol(r, formats::Protocol::zmodem);
  });
  ASSERT_TRUE(done);
  ASSERT_TRUE(done->has_value());
  EXPECT_EQ((*done)->offset, 3 * kDoorUserSize);
  EXPECT_EQ((*done)->record.mailbags_downloaded, 7);
  // Only the protocol's two bits of word 12 (the byte at offset 69) changed.
  want[3 * kDoorUserSize + 69] |= std::byte{0xC0};
  EXPECT_EQ(f.bytes(), want);
}

TEST(DoorUserEdit, RemovalKeepsTheOrderTheSentinelsAndEveryOtherByte) {
  EditedFile f;
  f.store({"ANNE", "BOB", "CAROL"});
  const std::vector<std::byte> before = f.bytes();
  // A stale hint (a door added someone since) still removes BOB and nobody else.
  auto removed = remove_door_user(f.host(), "BOB", 1 * kDoorUserSize);
  ASSERT_TRUE(removed);
  ASSERT_EQ(*removed, std::optional<uint64_t>(2 * kDoorUserSize));
  EXPECT_EQ(f.bytes(), without_record(before, 2));
  EXPECT_FALSE(f.tree.exists("c/node1/DVN_CONF.NEW"));
}

TEST(DoorUserEdit, AUserNoLongerThereIsReportedAndNothingIsWritten) {
  EditedFile f;
  f.store({"ANNE", "BOBBY"});
  const std::vector<std::byte> before = f.bytes();
  bool called = false;
  auto changed = update_door_user(f.host(), "BOB", kDoorUserSize,
                                  [&](formats::DoorUserRecord&) { called = true; });
  ASSERT_TRUE(changed);
  EXPECT_FALSE(changed->has_value());
  EXPECT_FALSE(called);
  auto removed = remove_door_user(f.host(), "BOB", 2 * kDoorUserSize);
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed->has_value());
  EXPECT_EQ(f.bytes(), before);
  EXPECT_FALSE(update_door_user(f.tree.path("c/node1/GONE.SYS"), "ANNE", 0,
                                [](formats::DoorUserRecord&) {}));
}

// A door adds callers while the SysOp changes one user again and again and removes another: the
// file is replaced under both of them, and no change of either side is lost.
TEST(DoorUserEdit, EditsBesideADoorAddingCallersLoseNothing) {
  EditedFile f;
  f.store({"KEEP ME", "REMOVE ME"});
  constexpr int kRounds = 40;
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    RecordingOutput out;
    DoorUserFile caller(f.call, f.sys);
    bool ok = true;
    for (int i = 0; i < kRounds; ++i) {
      auto u = caller.look_up("CALLER " + std::to_string(i), out);
      ok = ok && caller.save(u, {}, out).has_value();
    }
    ::_exit(ok ? 0 : 1);
  }
  bool ok = true;
  uint64_t hint = kDoorUserSize;
  for (int i = 0; i < kRounds; ++i) {
    auto done = update_door_user(f.host(), "KEEP ME", hint,
                                 [](formats::DoorUserRecord& r) { ++r.mailbags_uploaded; });
    ok = ok && done && done->has_value();
    if (ok) hint = (*done)->offset;
    if (i == kRounds / 2) ok = ok && remove_door_user(f.host(), "REMOVE ME", 0).has_value();
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(ok);

  auto data = f.bytes();
  ASSERT_EQ(data.size(), (2u + kRounds + 1) * kDoorUserSize);
  std::vector<std::string> names;
  for (size_t off = kDoorUserSize; off + kDoorUserSize < data.size(); off += kDoorUserSize) {
    auto r = formats::decode_door_user(std::span(data).subspan(off, kDoorUserSize));
    names.push_back(r->name);
    if (r->name == "KEEP ME") {
      EXPECT_EQ(r->mailbags_uploaded, kRounds);
    }
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::count(names.begin(), names.end(), "REMOVE ME"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "KEEP ME"), 1);
  EXPECT_EQ(std::to_integer<int>(data.front()), 0x00);
  EXPECT_EQ(std::to_integer<int>(data.back()), 0xFF);
}

}  // namespace
}  // namespace maildoor::bbsdata
