/*
 * Runs the whole loader on sample BBS systems written to a temporary directory, with a hook in
 * place of the message base. One fixture holds the files, the call, the area table and the
 * recorded output, so a test can inspect what a load left behind. The cases cover a RemoteAccess
 * system, a new caller on a QuickBBS system, and failures at different steps.
 */
#include "maildoor/bbsdata/bbs_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "maildoor/bbsdata/test_support.h"
#include "tools/sample_system.h"

namespace maildoor::bbsdata {
namespace {

using testing::RecordingOutput;
using testing::TempTree;

// Must stay where it was built: call.paths points at the paths member of this same object, so a
// copy would still point into the original.
struct Loaded {
  TempTree tree;
  sample::Layout layout;
  std::optional<platform::DosPaths> paths;
  BbsAccess call;
  RecordingOutput out;
  AreaTable areas;
  std::vector<bool> hook_calls;

  explicit Loaded(sample::System sys) {
    layout = *sample::write_system(sys, tree.root());
    paths.emplace(platform::DosPaths::parse_drives(layout.drives), layout.node);
    call.paths = &*paths;
    call.ra_system = sys.ra;
    call.system_dir = layout.ra;
    call.ansi = sys.ansi;
    call.caller_name = sys.users[sys.caller].name;
  }
  // The hook notes whether the caller had a door user record, then returns high_number. The
  // default of 1000 lies above the sample callers' last-read numbers.
  std::expected<BbsData, Fatal> load(uint16_t record, uint16_t high_number = 1000) {
    return load_bbs_data(call, record, areas, out,
                         [&](const BbsSystem&, bool has_record) -> std::expected<uint16_t, Fatal> {
                           hook_calls.push_back(has_record);
                           return high_number;
                         });
  }
};

sample::System small_system(bool ra) {
  sample::System s;
  s.ra = ra;
  // The three areas cover the naming cases: a name only, a tag only, and both.
  s.areas = {{1, "Local Chat", "", 0, 10, {}, 0},
             {3, "", "FIDO.TECH", 1, 20, {0x80, 0, 0, 0}, 2},
             {5, "Sysops only", "SYSOP", 0, 200, {}, 0}};
  s.users = {{"Sam Sysop", 10, {0xFF, 0xFF, 0xFF, 0xFF}, "01-01-90"},
             {"Ann Able", 40, {0x80, 0, 0, 0}, "02-03-90"}};
  s.caller = 1;
  // Selects area 3 for the caller, which the loader must turn into that area's default selection.
  s.door_users = {{"Ann Able", 1, {3}, 2}};
  return s;
}

TEST(LoadBbsData, RemoteAccessSystemInOrder) {
  Loaded l(small_system(true));
  auto data = l.load(1, 30);
  ASSERT_TRUE(data) << data.error().text;
  EXPECT_EQ(data->system.bbs_net, 280);
  EXPECT_EQ(l.areas[1].name, "Local Chat");
  // Made from the name: upper-cased, with the blank turned into an underscore. Area 3 below goes
  // the other way and takes its name from its tag.
  EXPECT_EQ(l.areas[1].tag, "LOCAL_CHAT");
  EXPECT_EQ(l.areas[3].name, "FIDO.TECH");
  EXPECT_EQ(l.areas[3].aka, 2);
  EXPECT_EQ(l.areas[5].tag, "SYSOP");
  EXPECT_FALSE(l.areas[2].exists());
  EXPECT_FALSE(l.areas[0].exists());
  EXPECT_TRUE(data->door_user.in_file());
  EXPECT_TRUE(l.areas[3].default_selection);
  EXPECT_FALSE(l.areas[1].default_selection);
  EXPECT_EQ(l.hook_calls, (std::vector<bool>{true}));
  EXPECT_EQ(data->caller.last_read, 30);  // the base's high number is below the record's 40
  EXPECT_EQ(data->caller.flags[0], 0x80);
  EXPECT_EQ(l.out.stream, "[37][37]");
}

TEST(LoadBbsData, NewCallerOnQuickBbsGetsAFileAndNoRecord) {
  auto sys = small_system(false);
  sys.ansi = false;
  sys.door_users.clear();
  // With no door user file on disk, the load has to create one, yet the caller must still count as
  // not in it.
  sys.door_file = false;
  Loaded l(sys);
  auto data = l.load(1);
  ASSERT_TRUE(data) << data.error().text;
  EXPECT_FALSE(data->door_user.in_file());
  EXPECT_EQ(data->door_user.record.name, "ANN ABLE");
  EXPECT_EQ(l.hook_calls, (std::vector<bool>{false}));
  EXPECT_EQ(l.tree.read("NODE1/DVN_CONF.SYS").size(), 152u);
  // Here the high number is 1000, so the record's own 40 stands.
  EXPECT_EQ(data->caller.last_read, 40);
  EXPECT_EQ(l.out.stream, "");
}

TEST(LoadBbsData, FailuresEndTheLoadingWhereTheyHappen) {
  Loaded l(small_system(false));
  auto failed = load_bbs_data(
      l.call, 1, l.areas, l.out, [](const BbsSystem&, bool) -> std::expected<uint16_t, Fatal> {
        return std::unexpected(
            Fatal{maildoor::Ending::MessageHeadersLocked, "no header file", true});
      });
  EXPECT_EQ(failed.error().code(), 14);
  EXPECT_FALSE(l.areas[3].exists());  // the tags come after the message base
  std::filesystem::remove(l.tree.path("NODE1/USERS.BBS"));
  EXPECT_EQ(l.load(1).error().code(), 18);
  std::filesystem::remove(l.tree.path("NODE1/CONFIG.BBS"));
  // Cleared so that the last check speaks only for the load without a configuration, which must
  // stop before the hook.
  l.hook_calls.clear();
  // USERS.BBS is still missing too, but the configuration comes first and its failure is the one
  // reported.
  EXPECT_EQ(l.load(1).error().code(), 85);
  EXPECT_TRUE(l.hook_calls.empty());
}

}  // namespace
}  // namespace maildoor::bbsdata
