/*
 * Checks the loading of the BBS configuration, area definitions and area tags against real files
 * in a temporary tree. Each test builds a System, writes encoded records where a BBS would keep
 * them, and runs the loaders in the order the door needs: the configuration first, then the areas
 * or tags that depend on its directories. Several tests plant a "stale" value in the area table
 * beforehand, to prove that loading clears what was there.
 */
#include "maildoor/bbsdata/bbs_system.h"

#include <gtest/gtest.h>

#include "maildoor/bbsdata/test_support.h"
#include "platform/testing/case_names.h"

namespace maildoor::bbsdata {
namespace {

using testing::TempTree;

// Drive C is the tree's "c" folder; the node runs in C:\NODE1.
struct System {
  // The order of the members matters: `paths` is built from `tree`, so `tree` must be declared
  // first. `call` then points at `paths` inside the same object, so a System must stay where it
  // was made and not be copied.
  TempTree tree;
  platform::DosPaths paths{{{'C', tree.path("c")}}, tree.path("c/node1")};
  BbsAccess call;
  System() {
    // The current directory must exist even in tests that put no file there.
    tree.mkdir("c/node1");
    call.paths = &paths;
  }
};

// An older-layout CONFIG.RA. Address entry 0 is the one that becomes the BBS's main address; entry
// 3 is set so that a lookup further into the table can be told from the main one.
std::array<std::byte, formats::kRaConfigSize> ra_config(std::string sysdir, std::string msgdir,
                                                        uint8_t log_style = 1) {
  formats::RaConfig c;
  c.system_dir = std::move(sysdir);
  c.msgbase_dir = std::move(msgdir);
  c.log_path = "C:\\RA\\RA.LOG";
  c.log_style = log_style;
  formats::set_ra_address(c, 0, {2, 280, 1});
  formats::set_ra_address(c, 3, {21, 4, 5});
  return formats::encode(c);
}

// Older-layout records laid end to end. They carry no area number: the first is area 1, the second
// area 2.
std::vector<std::byte> messages_ra(const std::vector<formats::RaMessageArea>& recs) {
  std::vector<std::byte> out;
  for (const auto& r : recs) {
    auto b = formats::encode(r);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

TEST(LoadConfiguration, RemoteAccessConfigFromSystemDirOnly) {
  System s;
  s.call.ra_system = true;
  s.call.system_dir = "C:\\RA\\";
  // Written in lower case, while the loader asks for CONFIG.RA, so this also covers matching names
  // without regard to case. The system directory has no closing backslash, the message-base
  // directory has one, and both must come out with exactly one.
  s.tree.write("c/ra/config.ra", ra_config("C:\\RA", "C:\\RA\\MSGBASE\\", 0));
  auto sys = load_configuration(s.call);
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->bbs_zone, 2);
  EXPECT_EQ(sys->bbs_net, 280);
  EXPECT_EQ(sys->bbs_node, 1);
  // The helper's default log style is 1, so a 0 here can only have come through from the file's
  // own setting.
  EXPECT_EQ(sys->ra.log_style, 0);
  EXPECT_EQ(sys->system_dir(), "C:\\RA\\");
  EXPECT_EQ(sys->msgbase_dir(), "C:\\RA\\MSGBASE\\");
  EXPECT_EQ(sys->address(3), (formats::FidoAddress{21, 4, 5}));
  EXPECT_EQ(sys->address(250), (formats::FidoAddress{}));  // beyond the bytes read
  EXPECT_EQ(sys->netmail_board_start(), 0);
  EXPECT_TRUE(sys->lastread_in_use());
}

TEST(LoadConfiguration, CurrentDirectoryComesFirst) {
  System s;
  s.call.ra_system = true;
  s.call.system_dir = "C:\\RA\\";
  // The two copies differ in both directories, so the results show which one was read: "X:\" can
  // only come from the copy in NODE1.
  s.tree.write("c/node1/CONFIG.RA", ra_config("", "X:\\"));
  s.tree.write("c/ra/CONFIG.RA", ra_config("C:\\OTHER\\", ""));
  auto sys = load_configuration(s.call);
  ASSERT_TRUE(sys);
  // An empty directory field is the root of the current drive.
  EXPECT_EQ(sys->system_dir(), "\\");
  EXPECT_EQ(sys->msgbase_dir(), "X:\\");
}

TEST(LoadConfiguration, MissingFilesEndTheDoor) {
  System s;
  s.call.ra_system = true;
  s.call.system_dir = "C:\\RA\\";
  // The tree holds no CONFIG.RA in either place, so the search runs through both before it fails.
  EXPECT_EQ(load_configuration(s.call).error(),
            (Fatal{Ending::NoConfigRa, "Can't find CONFIG.RA file...", false}));
  s.call.ra_system = false;
  // CONFIG.BBS is only looked for in the current directory.
  s.tree.write("c/ra/CONFIG.BBS", formats::encode(formats::BbsConfig{}));
  // Copies in the system directory and in the drive's root must both be ignored. Falling back to
  // either would make the load succeed and this test fail.
  s.tree.write("c/CONFIG.BBS", formats::encode(formats::BbsConfig{}));
  EXPECT_EQ(load_configuration(s.call).error(),
            (Fatal{Ending::NoConfigBbs, "Can't find CONFIG.BBS file...", false}));
}

TEST(LoadConfiguration, ShortConfigBbsCountsAsZero) {
  System s;
  formats::BbsConfig c;
  c.zone = 1;
  c.net = 2;
  c.node = 3;
  c.netmail_board = 7;
  c.lastread_in_use = 0;
  auto bytes = formats::encode(c);
  // Only the first 700 bytes are written. The address and the NetMail board still come back, so
  // those fields lie inside the part kept, and the file is accepted although it is cut.
  s.tree.write("c/node1/config.bbs", std::span(bytes).first(700));
  auto sys = load_configuration(s.call);
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->bbs_node, 3);
  EXPECT_EQ(sys->netmail_board_start(), 7);
  EXPECT_FALSE(sys->lastread_in_use());
  EXPECT_EQ(sys->system_dir(), "\\");
  AreaTable areas;
  ASSERT_TRUE(load_area_definitions(s.call, *sys, areas));
  // The area records of this configuration were left at their defaults, so area 1 has no name and
  // does not exist.
  EXPECT_FALSE(areas[1].exists());
}

TEST(LoadAreaDefinitions, MessagesRaNamesFieldsAndShortFile) {
  System s;
  s.call.ra_system = true;
  s.call.system_dir = "C:\\RA\\";
  s.tree.write("c/ra/CONFIG.RA", ra_config("C:\\RA\\", "C:\\RA\\"));
  formats::RaMessageArea a1;
  a1.name = "A forty character area name for testing!";
  a1.kind = 2;
  a1.read_level = 50;
  a1.read_flags = {0x80, 0, 0, 1};
  a1.aka = 3;
  formats::RaMessageArea a2;
  a2.name = "Second";
  // Two records for a table of 200 areas, which makes every area from 3 on lie past the end of the
  // file.
  s.tree.write("c/ra/MESSAGES.RA", messages_ra({a1, a2}));
  auto sys = load_configuration(s.call);
  ASSERT_TRUE(sys);
  AreaTable areas;
  // Area 3 is the first without a record, so an old name here would survive if the loader only
  // wrote the areas it finds.
  areas[3].name = "stale";
  ASSERT_TRUE(load_area_definitions(s.call, *sys, areas));
  // The 40 characters are cut to 30, which ends the name in the middle of "for".
  EXPECT_EQ(areas[1].name, "A forty character area name fo");
  EXPECT_EQ(areas[1].kind, 2);
  EXPECT_EQ(areas[1].read_level, 50);
  EXPECT_EQ(areas[1].read_flags, (std::array<uint8_t, 4>{0x80, 0, 0, 1}));
  EXPECT_EQ(areas[1].aka, 3);
  EXPECT_EQ(areas[2].name, "Second");
  // Past the end of the file the areas are empty, not copies of the last record.
  for (size_t n = 3; n <= 200; ++n) EXPECT_FALSE(areas[n].exists()) << n;
  // No AREAS.BBS is in the tree, so the tags stay empty and complete_names_and_tags has to make
  // area 1's tag from its name, upper-cased and with underscores for spaces.
  load_area_tags(s.call, *sys, areas);
  complete_names_and_tags(areas);
  EXPECT_EQ(areas[1].tag, "A_FORTY_CHARACTER_AREA_NAME_FO");
}

// A 2.50 CONFIG.RA naming the RA folder as system and message-base directory.
std::vector<std::byte> ra250_config(uint8_t multi_line, size_t size = formats::kRa250ConfigSize) {
  formats::Ra250Config c;
  c.version = formats::kRa250Version;
  c.system_dir = "C:\\RA\\";
  c.msgbase_dir = "C:\\RA\\";
  c.sysop_name = "Sam Sysop";
  c.log_path = "C:\\RA\\RA.LOG";
  c.multi_line = multi_line;
  // These three words in the raw image, at 1178, 1180 and 1182, are address entry 0. They are read
  // back as 2:288/3 in the test of the 2.50 area records.
  formats::put_u16(c.raw, 1178, 2);
  formats::put_u16(c.raw, 1180, 288);
  formats::put_u16(c.raw, 1182, 3);
  auto b = formats::encode(c);
  std::vector<std::byte> out(b.begin(), b.end());
  // A size other than the default cuts the image or pads it with zero bytes. The version word
  // stays in place, so the file still claims to be 2.50 while its length denies it.
  out.resize(size);
  return out;
}

TEST(HostLayout, TheVersionWordAndSizeTellTheGeneration) {
  System s;
  s.call.ra_system = true;
  s.call.system_dir = "C:\\RA\\";
  EXPECT_EQ(detect_host_layout(s.call).generation, Generation::older);  // none: left for later
  s.tree.write("c/ra/CONFIG.RA", ra_config("C:\\RA\\", "C:\\RA\\"));
  auto older = detect_host_layout(s.call);
  EXPECT_EQ(older.generation, Generation::older);
  EXPECT_EQ(older.exit_info_path, "EXITINFO.BBS");
  EXPECT_EQ(older.log_path, "C:\\RA\\RA.LOG");
  EXPECT_FALSE(older.fault);

  // With MultiLine on, the exit information is looked for in the current directory, so the path
  // stays relative. With 0, the next case, it moves to the system directory.
  s.tree.write("c/ra/CONFIG.RA", ra250_config(1));
  auto multi = detect_host_layout(s.call);
  EXPECT_EQ(multi.generation, Generation::ra250);
  EXPECT_EQ(multi.exit_info_path, "EXITINFO.BBS");
  EXPECT_FALSE(multi.fault);
  s.tree.write("c/ra/CONFIG.RA", ra250_config(0));
  EXPECT_EQ(detect_host_layout(s.call).exit_info_path, "C:\\RA\\EXITINFO.BBS");

  // 6330 and 6332 lie one byte either side of the right size, 6331. The longer one is noticed only
  // because the loader asks for one byte more than a proper file holds.
  for (size_t size : {size_t{3186}, size_t{6330}, size_t{6332}}) {
    s.tree.write("c/ra/CONFIG.RA", ra250_config(1, size));
    auto bad = detect_host_layout(s.call);
    ASSERT_TRUE(bad.fault) << size;
    EXPECT_EQ(bad.fault->code(), 86);
    EXPECT_EQ(bad.log_path, "C:\\RA\\RA.LOG");  // the fault can still be logged
  }
}

TEST(LoadAreaDefinitions, Ra250RecordsNameTheirAreasInAnyOrderWithGaps) {
  System s;
  s.call.ra_system = true;
  s.call.system_dir = "C:\\RA\\";
  // Set by hand, because load_configuration takes the generation from the call and does not detect
  // it.
  s.call.generation = Generation::ra250;
  s.tree.write("c/ra/CONFIG.RA", ra250_config(1));
  std::vector<std::byte> recs;
  auto add = [&recs](uint16_t number, const std::string& name, uint8_t aka) {
    formats::Ra250MessageArea a;
    a.area_number = number;
    a.name = name;
    a.kind = 1;
    a.read_level = 20;
    a.read_flags = {0, 0x40, 0, 0};
    a.aka = aka;
    auto b = formats::encode(a);
    recs.insert(recs.end(), b.begin(), b.end());
  };
  // Out of order and with gaps, so a loader that went by position would put "Seventh" in area 1.
  // The numbers 0 and 201 lie just outside the table and must be skipped without ending the loop,
  // or "Last" would never reach area 200.
  add(7, "Seventh", 1);
  add(2, "Second", 0);
  add(0, "No area 0", 0);
  add(201, "Beyond the table", 0);
  add(200, "Last", 2);
  s.tree.write("c/ra/MESSAGES.RA", recs);
  auto sys = load_configuration(s.call);
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->address(0), (formats::FidoAddress{2, 288, 3}));
  EXPECT_EQ(sys->ra250.sysop_name, "Sam Sysop");
  AreaTable areas;
  areas[1].name = "stale";
  ASSERT_TRUE(load_area_definitions(s.call, *sys, areas));
  EXPECT_EQ(areas[2].name, "Second");
  EXPECT_EQ(areas[7].name, "Seventh");
  EXPECT_EQ(areas[7].kind, 1);
  EXPECT_EQ(areas[7].read_level, 20);
  EXPECT_EQ(areas[7].read_flags, (std::array<uint8_t, 4>{0, 0x40, 0, 0}));
  EXPECT_EQ(areas[7].aka, 1);
  EXPECT_EQ(areas[200].name, "Last");
  // Neighbours of the named areas and both ends of the gaps, including area 1 with its stale name.
  for (size_t n : {1, 3, 6, 8, 199}) EXPECT_FALSE(areas[n].exists()) << n;

  // Five records of 224 bytes make 1120. One byte less is no multiple of 224, so the whole file is
  // refused and not just its last record.
  recs.resize(recs.size() - 1);
  s.tree.write("c/ra/MESSAGES.RA", recs);
  auto cut = load_area_definitions(s.call, *sys, areas);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().code(), 84);
}

TEST(LoadAreaDefinitions, MissingMessagesRa) {
  System s;
  s.call.ra_system = true;
  s.call.system_dir = "C:\\RA\\";
  // CONFIG.RA is present, so the error below can only come from the search for MESSAGES.RA.
  s.tree.write("c/ra/CONFIG.RA", ra_config("C:\\RA\\", "C:\\RA\\"));
  auto sys = load_configuration(s.call);
  AreaTable areas;
  EXPECT_EQ(load_area_definitions(s.call, *sys, areas).error(),
            (Fatal{Ending::NoMessagesRa, "Can't open MESSAGES.RA...", false}));
}

TEST(LoadAreaDefinitions, ConfigBbsAreaRecords) {
  System s;
  formats::BbsConfig c;
  c.areas[0].name = "Netmail";
  c.areas[0].kind = 1;
  c.areas[0].read_level = 10;
  c.areas[0].read_flags = {1, 2, 3, 4};
  // Record 199 is the last in CONFIG.BBS and must land in area 200, as record 0 lands in area 1.
  // Entry 0 of the table belongs to no record.
  c.areas[199].name = "Last";
  s.tree.write("c/node1/CONFIG.BBS", formats::encode(c));
  auto sys = load_configuration(s.call);
  AreaTable areas;
  ASSERT_TRUE(load_area_definitions(s.call, *sys, areas));
  EXPECT_EQ(areas[1].name, "Netmail");
  EXPECT_EQ(areas[1].kind, 1);
  EXPECT_EQ(areas[1].read_level, 10);
  EXPECT_EQ(areas[1].read_flags, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(areas[200].name, "Last");
  EXPECT_FALSE(areas[0].exists());
}

// Where AREAS.BBS is found, by which copies exist.
struct AreasPlace {
  // Also decides which configuration file the test writes, and through it which directories are
  // searched.
  bool ra;
  std::vector<std::string> copies;  // folders under the tree holding a copy tagged by its folder
  std::string expected;             // the tag area 1 gets
};

class AreasBbsSearch : public ::testing::TestWithParam<AreasPlace> {};

TEST_P(AreasBbsSearch, FirstPlaceThatHoldsIt) {
  System s;
  s.call.ra_system = GetParam().ra;
  s.call.system_dir = "C:\\RA\\";
  if (GetParam().ra) {
    // The message-base directory differs from the system directory here, so that all three places
    // can be told apart.
    s.tree.write("c/ra/CONFIG.RA", ra_config("C:\\RA\\", "C:\\MSG\\"));
  } else {
    s.tree.write("c/node1/CONFIG.BBS", formats::encode(formats::BbsConfig{}));
  }
  for (const auto& dir : GetParam().copies) {
    // The tag is the last part of the folder's name. For "ra" there is no slash: rfind gives npos,
    // adding 1 wraps to 0, and the whole name is kept.
    std::string tag = dir.empty() ? "ROOT" : dir.substr(dir.rfind('/') + 1);
    s.tree.write_text("c/" + dir + (dir.empty() ? "" : "/") + "AREAS.BBS", "1 " + tag + "\r\n");
  }
  auto sys = load_configuration(s.call);
  ASSERT_TRUE(sys);
  AreaTable areas;
  // Where no copy is found the expected tag is empty, which holds only if the old one is cleared
  // first.
  areas[1].tag = "stale";
  load_area_tags(s.call, *sys, areas);
  EXPECT_EQ(areas[1].tag, GetParam().expected);
}

// The RemoteAccess cases take away one place at a time, so each place in turn becomes the first
// that holds the file. In the last case the copy in RA goes unused, because the system directory
// counts only on a RemoteAccess system.
INSTANTIATE_TEST_SUITE_P(
    Places, AreasBbsSearch,
    ::testing::Values(AreasPlace{true, {"node1", "ra", "msg"}, "node1"},
                      AreasPlace{true, {"ra", "msg"}, "ra"}, AreasPlace{true, {"msg"}, "msg"},
                      AreasPlace{true, {}, ""},
                      // Without RemoteAccess both directories are the root of the current drive.
                      AreasPlace{false, {"", "ra"}, "ROOT"}, AreasPlace{false, {"ra"}, ""}),
    platform::testing::named_by([](const AreasPlace& c) {
      // An empty folder name leaves two underscores together: the case with the root and "ra"
      // becomes "quick__ra_gives_ROOT".
      std::string label = c.ra ? "ra" : "quick";
      for (const auto& copy : c.copies) label += "_" + copy;
      return label + "_gives_" + c.expected;
    }));

}  // namespace
}  // namespace maildoor::bbsdata
