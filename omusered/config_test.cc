/*
 * Checks how the BBS configuration is read, first as plain text parsing into an AreaTable and then
 * as whole loads from a directory tree in a temporary folder. The fixture maps drive C: to that
 * folder, and its helpers encode configuration records into the files a load looks for. What a
 * load finds depends on those files, on the current directory and on the RA value passed in.
 * Failed loads are told apart by their exit codes.
 */
#include "omusered/config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "formats/bbs_config.h"
#include "formats/ra250.h"
#include "omusered/test_support.h"

namespace omusered {
namespace {

using testing::TempDir;
using testing::write_bytes;
using testing::write_text;

TEST(AreaTags, WhichLinesGiveTags) {
  AreaTable areas;
  // Each line probes one rule: leading blanks and a tab are accepted, 0, 201 and -3 lie outside
  // the areas, and 5x is not a number. The byte 0x1A ends the text, so area 9 gets nothing. The
  // literal is split after \x1a because a hex escape would take in the digit 9 as well.
  read_area_tags(
      "My BBS ! 1:2/3\n"
      "1 FIRST 1:2/3 1:2/4\n"
      "  2\tSECOND\r\n"
      "0 ZERO\n"
      "201 TOOHIGH\n"
      "-3 NEGATIVE\n"
      "5x GLUED\n"
      "6\n"
      "7 SEVEN\n"
      "7 SEVEN_AGAIN\n"
      "8 " +
          std::string(60, 'L') +
          "\n"
          "200 LAST\x1a"
          "9 AFTER_END_OF_FILE\n",
      areas);
  // Only the first word after the number is the tag; the addresses behind it are dropped.
  EXPECT_EQ(areas.tag[1], "FIRST");
  EXPECT_EQ(areas.tag[2], "SECOND");
  EXPECT_EQ(areas.tag[0], "");
  EXPECT_EQ(areas.tag[3], "");
  EXPECT_EQ(areas.tag[5], "");
  EXPECT_EQ(areas.tag[6], "") << "a number without a word names no tag";
  // When a number comes twice, the later line wins.
  EXPECT_EQ(areas.tag[7], "SEVEN_AGAIN");
  // The 60 letters are cut to kTagSize.
  EXPECT_EQ(areas.tag[8], std::string(50, 'L'));
  EXPECT_EQ(areas.tag[200], "LAST");
  EXPECT_EQ(areas.tag[9], "");
}

TEST(AreaTags, CompletionKeepsNamesAsTheyAre) {
  AreaTable areas;
  areas.name[4] = "Local chat";
  areas.tag[5] = "A_TAG_LONGER_THAN_THIRTY_CHARACTERS_IN_ALL";
  areas.name[6] = "Both";
  areas.tag[6] = "BOTH";
  complete_areas(areas);
  EXPECT_EQ(areas.tag[4], "Local chat");
  // The tag has 42 characters, and kNameSize of them are kept.
  EXPECT_EQ(areas.name[5], "A_TAG_LONGER_THAN_THIRTY_CHARA");
  EXPECT_EQ(areas.tag[6], "BOTH");
  EXPECT_EQ(areas.name[6], "Both");
  EXPECT_EQ(areas.name[0], "");
  EXPECT_EQ(areas.tag[0], "");
}

// A BBS laid out as C: = <tmp>/c, started in C:\BBS\NODE1.
class System : public ::testing::Test {
 protected:
  std::string root() const { return tmp_ / "c"; }
  std::string cwd() const { return root() + "/BBS/NODE1"; }
  // Creates the current directory as well, so it exists before a DosPaths refers to it.
  platform::DosPaths paths() const {
    std::filesystem::create_directories(cwd());
    return platform::DosPaths({{'C', root()}}, cwd());
  }
  void quick_config(std::initializer_list<std::pair<int, const char*>> names) {
    formats::BbsConfig c;
    // Area numbers count from 1 and the record's array from 0, so area 5 goes into areas[4].
    for (auto [n, name] : names) c.areas[static_cast<size_t>(n - 1)].name = name;
    write_bytes(cwd() + "/CONFIG.BBS", formats::encode(c));
  }
  // `where` is a host path, while the two directories are stored in the record as DOS paths.
  void ra_config(const std::string& where, std::string_view system_dir,
                 std::string_view msgbase_dir) {
    formats::RaConfig c;
    c.system_dir = system_dir;
    c.msgbase_dir = msgbase_dir;
    write_bytes(where + "/CONFIG.RA", formats::encode(c));
  }
  // In this layout a record's position gives its area number, so areas without a name still need a
  // record. Names for 1 and 2 with `records` 3 give two named records and a blank one.
  void messages_ra(const std::string& where,
                   std::initializer_list<std::pair<int, const char*>> names, int records = 200) {
    std::vector<std::byte> file;
    for (int n = 1; n <= records; ++n) {
      formats::RaMessageArea a;
      for (auto [k, name] : names) {
        if (k == n) a.name = name;
      }
      auto rec = formats::encode(a);
      file.insert(file.end(), rec.begin(), rec.end());
    }
    write_bytes(where + "/MESSAGES.RA", file);
  }
  TempDir tmp_;
};

TEST_F(System, QuickBbsNamesTagsFromTheDriveRoot) {
  auto p = paths();
  quick_config({{1, "General_Chat"}, {2, "Sysop"}, {3, "Only_name"}});
  write_text(root() + "/areas.bbs", "1 GENERAL\r\n2 SYSOP\r\n9 TAG_ONLY\r\n");
  auto cfg = load_bbs_config(p, std::nullopt);
  ASSERT_TRUE(cfg);
  EXPECT_FALSE(cfg->system.remote_access);
  // The underscore of a CONFIG.BBS name turns into a space. Area 3's tag is copied after that
  // change, while area 9's name comes from a tag and keeps its underscore.
  EXPECT_EQ(cfg->areas.name[1], "General Chat");
  EXPECT_EQ(cfg->areas.tag[1], "GENERAL");
  EXPECT_EQ(cfg->areas.tag[3], "Only name") << "taken from the name unchanged";
  EXPECT_EQ(cfg->areas.name[9], "TAG_ONLY");
  EXPECT_EQ(cfg->areas.name[4], "");
}

TEST_F(System, RemoteAccessFromTheRaDirectory) {
  auto p = paths();
  ra_config(root() + "/RA", "C:\\RA\\SYS", "C:\\MSGBASE");
  messages_ra(root() + "/RA/SYS", {{1, "Netmail"}, {2, std::string(40, 'N').c_str()}}, 3);
  write_text(root() + "/RA/SYS/AREAS.BBS", "2 LONGNAME\n");
  write_text(root() + "/MSGBASE/AREAS.BBS", "1 NOT_TAKEN\n");
  // RA leads to CONFIG.RA, and the system directory stored there leads to the other two files. The
  // AREAS.BBS in the message base directory is a decoy that must not be read.
  auto cfg = load_bbs_config(p, "C:\\RA");
  ASSERT_TRUE(cfg);
  EXPECT_TRUE(cfg->system.remote_access);
  EXPECT_EQ(cfg->system.system_dir, "C:\\RA\\SYS\\");
  EXPECT_EQ(cfg->system.msgbase_dir, "C:\\MSGBASE\\");
  EXPECT_EQ(cfg->areas.name[1], "Netmail");
  EXPECT_EQ(cfg->areas.tag[1], "Netmail");
  EXPECT_EQ(cfg->areas.name[2], std::string(30, 'N'));
  EXPECT_EQ(cfg->areas.tag[2], "LONGNAME");
  EXPECT_EQ(cfg->areas.name[4], "") << "past the end of a short MESSAGES.RA";
}

TEST_F(System, RemoteAccess250RecordsNameTheirAreas) {
  auto p = paths();
  formats::Ra250Config c;
  c.version = formats::kRa250Version;
  c.system_dir = "C:\\RA\\";
  c.msgbase_dir = "C:\\MSGBASE\\";
  write_bytes(root() + "/RA/CONFIG.RA", formats::encode(c));
  std::vector<std::byte> file;
  // These records carry their own area number, so they are written out of order. Taking the
  // position instead would name areas 1 and 3, which the loop below rules out; number 0 names no
  // area.
  for (auto [n, name] :
       {std::pair<uint16_t, const char*>{9, "Ninth"}, {2, "Second"}, {0, "None"}}) {
    formats::Ra250MessageArea a;
    a.area_number = n;
    a.name = name;
    auto rec = formats::encode(a);
    file.insert(file.end(), rec.begin(), rec.end());
  }
  write_bytes(root() + "/RA/MESSAGES.RA", file);
  auto cfg = load_bbs_config(p, "C:\\RA");
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->system.msgbase_dir, "C:\\MSGBASE\\");
  EXPECT_EQ(cfg->areas.name[2], "Second");
  EXPECT_EQ(cfg->areas.name[9], "Ninth");
  for (size_t n : {1, 3, 8, 10}) EXPECT_EQ(cfg->areas.name[n], "") << n;

  // Without its last 100 bytes the file is refused with 84, the code a missing MESSAGES.RA gives
  // too.
  file.resize(file.size() - 100);
  write_bytes(root() + "/RA/MESSAGES.RA", file);
  EXPECT_EQ(load_bbs_config(p, "C:\\RA").error().exit_code, 84);
  const auto whole = formats::encode(c);
  // A CONFIG.RA cut to 3186 bytes ends with 86, just as a missing one does.
  write_bytes(root() + "/RA/CONFIG.RA", std::span(whole).first(3186));
  EXPECT_EQ(load_bbs_config(p, "C:\\RA").error().exit_code, 86);
}

TEST_F(System, ConfigRaInTheCurrentDirectoryMakesARemoteAccessSystem) {
  auto p = paths();
  // No RA value is given here, so the file in the current directory alone decides the system kind.
  ra_config(cwd(), "", "");
  messages_ra(cwd(), {{3, "Three"}});
  write_text(root() + "/AREAS.BBS", "3 THREE\n");  // empty directories: the drive's root
  auto cfg = load_bbs_config(p, std::nullopt);
  ASSERT_TRUE(cfg);
  EXPECT_TRUE(cfg->system.remote_access);
  EXPECT_EQ(cfg->system.system_dir, "\\");
  EXPECT_EQ(cfg->areas.tag[3], "THREE");
}

TEST_F(System, MissingFilesEndWithTheirCodes) {
  auto p = paths();
  auto no_bbs = load_bbs_config(p, std::nullopt);
  ASSERT_FALSE(no_bbs);
  EXPECT_EQ(no_bbs.error().exit_code, 85);
  EXPECT_EQ(no_bbs.error().message, "Can't find CONFIG.BBS file...");

  auto no_ra = load_bbs_config(p, "C:\\NOWHERE");
  ASSERT_FALSE(no_ra);
  EXPECT_EQ(no_ra.error().exit_code, 86);
  EXPECT_EQ(no_ra.error().message, "Can't find CONFIG.RA file...");

  ra_config(root() + "/RA", "C:\\RA", "C:\\RA");
  // This RA value already ends in a backslash. Code 84 rather than 86 shows that CONFIG.RA was
  // found through it.
  auto no_messages = load_bbs_config(p, "C:\\RA\\");
  ASSERT_FALSE(no_messages);
  EXPECT_EQ(no_messages.error().exit_code, 84);
  EXPECT_EQ(no_messages.error().message, "Can't open MESSAGES.RA...");

  // Without AREAS.BBS the names serve as tags.
  quick_config({{5, "Five"}});
  // The CONFIG.RA written above plays no part, as it is not in the current directory and no RA
  // value names its place.
  auto no_tags = load_bbs_config(p, std::nullopt);
  ASSERT_TRUE(no_tags);
  EXPECT_EQ(no_tags->areas.tag[5], "Five");
}

}  // namespace
}  // namespace omusered
