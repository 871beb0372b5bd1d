/*
 * Checks how area names and tags end up in the area table and which exit code an unreadable file
 * gives. The first two tests work on a table in memory. The others use a fixture that writes real
 * configuration files into a temporary directory mapped as drive C: and then run load_bbs_config;
 * the RA value is passed as an argument, so the environment plays no part. Some tests load several
 * times while the files change in between, so the order of their steps matters.
 */
#include "omusered/config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "formats/bbs_config.h"
#include "formats/ra250.h"
#include "omusered/test_support.h"
#include "platform/files/dos_file.h"

namespace omusered {
namespace {

using testing::TempDir;
using testing::write_bytes;
using testing::write_text;

TEST(AreaTags, WhichLinesGiveTags) {
  AreaTable areas;
  // The "9" after the Ctrl-Z stands in a literal of its own: written directly behind \x1a it would
  // be read as one more hex digit.
  maildoor::bbsdata::apply_area_tags(areas,
                                     platform::from_text_mode("My BBS ! 1:2/3\n"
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
                                                              "9 AFTER_END_OF_FILE\n"),
                                     maildoor::bbsdata::CtrlZ::ends_text);
  EXPECT_EQ(areas[1].tag, "FIRST");
  EXPECT_EQ(areas[2].tag, "SECOND");
  // Areas run from 1 to 200, so the lines for 0, 201 and -3 are passed over.
  EXPECT_EQ(areas[0].tag, "");
  EXPECT_EQ(areas[3].tag, "");
  // The number must stand apart from the word: "5x" is not read as 5.
  EXPECT_EQ(areas[5].tag, "");
  EXPECT_EQ(areas[6].tag, "") << "a number without a word names no tag";
  // A later line for the same area replaces the earlier tag.
  EXPECT_EQ(areas[7].tag, "SEVEN_AGAIN");
  // The line held 60 characters; a tag keeps 50.
  EXPECT_EQ(areas[8].tag, std::string(50, 'L'));
  // Ctrl-Z ends the text here without a line end, and the line it closes still counts. The line
  // for area 9 behind it does not.
  EXPECT_EQ(areas[200].tag, "LAST");
  EXPECT_EQ(areas[9].tag, "");
}

TEST(AreaTags, CompletionKeepsNamesAsTheyAre) {
  AreaTable areas;
  areas[4].name = "Local chat";
  areas[5].tag = "A_TAG_LONGER_THAN_THIRTY_CHARACTERS_IN_ALL";
  areas[6].name = "Both";
  areas[6].tag = "BOTH";
  maildoor::bbsdata::complete_names_and_tags(areas, maildoor::bbsdata::TagFromName::as_is);
  EXPECT_EQ(areas[4].tag, "Local chat");
  // A tag stands in for a missing name, cut to 30 characters and with its underscores kept.
  EXPECT_EQ(areas[5].name, "A_TAG_LONGER_THAN_THIRTY_CHARA");
  // With both present, neither replaces the other.
  EXPECT_EQ(areas[6].tag, "BOTH");
  EXPECT_EQ(areas[6].name, "Both");
  EXPECT_EQ(areas[0].name, "");
  EXPECT_EQ(areas[0].tag, "");
}

// A BBS laid out as C: = <tmp>/c, started in C:\BBS\NODE1.
class System : public ::testing::Test {
 protected:
  std::string root() const { return tmp_ / "c"; }
  std::string cwd() const { return root() + "/BBS/NODE1"; }
  // The tests build the paths before they write their files, so a lookup has to see files that
  // appear later.
  platform::DosPaths paths() const {
    std::filesystem::create_directories(cwd());
    return platform::DosPaths({{'C', root()}}, cwd());
  }
  void quick_config(std::initializer_list<std::pair<int, const char*>> names) {
    formats::BbsConfig c;
    // Area numbers start at 1, the records at 0.
    for (auto [n, name] : names) c.areas[static_cast<size_t>(n - 1)].name = name;
    write_bytes(cwd() + "/CONFIG.BBS", formats::encode(c));
  }
  void ra_config(const std::string& where, std::string_view system_dir,
                 std::string_view msgbase_dir) {
    formats::RaConfig c;
    c.system_dir = system_dir;
    c.msgbase_dir = msgbase_dir;
    write_bytes(where + "/CONFIG.RA", formats::encode(c));
  }
  // A record's place is its area number here, so unnamed records are written too and keep the
  // later ones in place. A name for an area above `records` is not written.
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
  // The configuration names no directories, so this file is looked for in the drive's root, and it
  // must be found in spite of its lower-case name.
  write_text(root() + "/areas.bbs", "1 GENERAL\r\n2 SYSOP\r\n9 TAG_ONLY\r\n");
  auto cfg = load_bbs_config(p, std::nullopt);
  ASSERT_TRUE(cfg);
  EXPECT_FALSE(cfg->system.ra_system);
  EXPECT_EQ(cfg->areas[1].name, "General Chat");
  EXPECT_EQ(cfg->areas[1].tag, "GENERAL");
  EXPECT_EQ(cfg->areas[3].tag, "Only name") << "taken from the name unchanged";
  EXPECT_EQ(cfg->areas[9].name, "TAG_ONLY");
  EXPECT_EQ(cfg->areas[4].name, "");
}

TEST_F(System, RemoteAccessFromTheRaDirectory) {
  auto p = paths();
  // CONFIG.RA lies in the directory the RA value names, while the other files come from the system
  // directory it sets, one level down.
  ra_config(root() + "/RA", "C:\\RA\\SYS", "C:\\MSGBASE");
  // The temporary string behind c_str() lives until the end of this statement, which is long
  // enough for the call.
  messages_ra(root() + "/RA/SYS", {{1, "Netmail"}, {2, std::string(40, 'N').c_str()}}, 3);
  write_text(root() + "/RA/SYS/AREAS.BBS", "2 LONGNAME\n");
  // Area 1 has no tag in the system directory's AREAS.BBS, so this one would show up if the
  // message base directory were searched as well.
  write_text(root() + "/MSGBASE/AREAS.BBS", "1 NOT_TAKEN\n");
  auto cfg = load_bbs_config(p, "C:\\RA");
  ASSERT_TRUE(cfg);
  EXPECT_TRUE(cfg->system.ra_system);
  // The configured directory had no closing backslash; the loaded one does.
  EXPECT_EQ(cfg->system.system_dir(), "C:\\RA\\SYS\\");
  EXPECT_EQ(cfg->system.msgbase_dir(), "C:\\MSGBASE\\");
  EXPECT_EQ(cfg->areas[1].name, "Netmail");
  EXPECT_EQ(cfg->areas[1].tag, "Netmail");
  EXPECT_EQ(cfg->areas[2].name, std::string(30, 'N'));
  EXPECT_EQ(cfg->areas[2].tag, "LONGNAME");
  EXPECT_EQ(cfg->areas[4].name, "") << "past the end of a short MESSAGES.RA";
}

TEST_F(System, RemoteAccess250RecordsNameTheirAreas) {
  auto p = paths();
  formats::Ra250Config c;
  c.version = formats::kRa250Version;
  c.system_dir = "C:\\RA\\";
  c.msgbase_dir = "C:\\MSGBASE\\";
  write_bytes(root() + "/RA/CONFIG.RA", formats::encode(c));
  std::vector<std::byte> file;
  // Out of order and with an area 0: each record states its own number, and that counts, not its
  // place in the file.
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
  EXPECT_EQ(cfg->system.msgbase_dir(), "C:\\MSGBASE\\");
  EXPECT_EQ(cfg->areas[2].name, "Second");
  EXPECT_EQ(cfg->areas[9].name, "Ninth");
  // Read by place, "Ninth" would have landed in area 1 and "None" in area 3.
  for (size_t n : {1, 3, 8, 10}) EXPECT_EQ(cfg->areas[n].name, "") << n;

  // A last record cut short refuses the file; the whole records before it are not loaded on their
  // own.
  file.resize(file.size() - 100);
  write_bytes(root() + "/RA/MESSAGES.RA", file);
  EXPECT_EQ(load_bbs_config(p, "C:\\RA").error().exit_code, 84);
  const auto whole = formats::encode(c);
  // MESSAGES.RA is still cut short, so getting 86 and not 84 shows that CONFIG.RA is judged first.
  write_bytes(root() + "/RA/CONFIG.RA", std::span(whole).first(3186));
  EXPECT_EQ(load_bbs_config(p, "C:\\RA").error().exit_code, 86);
}

TEST_F(System, ConfigRaInTheCurrentDirectoryMakesARemoteAccessSystem) {
  auto p = paths();
  ra_config(cwd(), "", "");
  // Found in the current directory although the system directory comes out as the drive's root.
  messages_ra(cwd(), {{3, "Three"}});
  write_text(root() + "/AREAS.BBS", "3 THREE\n");  // empty directories: the drive's root
  auto cfg = load_bbs_config(p, std::nullopt);
  ASSERT_TRUE(cfg);
  EXPECT_TRUE(cfg->system.ra_system);
  EXPECT_EQ(cfg->system.system_dir(), "\\");
  EXPECT_EQ(cfg->areas[3].tag, "THREE");
}

TEST_F(System, MissingFilesEndWithTheirCodes) {
  auto p = paths();
  auto no_bbs = load_bbs_config(p, std::nullopt);
  ASSERT_FALSE(no_bbs);
  EXPECT_EQ(no_bbs.error().exit_code, 85);
  EXPECT_EQ(no_bbs.error().message, "Can't find CONFIG.BBS file...");

  // The value alone makes this a RemoteAccess system, so the missing file reported is CONFIG.RA,
  // although neither configuration exists.
  auto no_ra = load_bbs_config(p, "C:\\NOWHERE");
  ASSERT_FALSE(no_ra);
  EXPECT_EQ(no_ra.error().exit_code, 86);
  EXPECT_EQ(no_ra.error().message, "Can't find CONFIG.RA file...");

  ra_config(root() + "/RA", "C:\\RA", "C:\\RA");
  // A closing backslash on the value is accepted: CONFIG.RA is found now, and the load fails one
  // file later.
  auto no_messages = load_bbs_config(p, "C:\\RA\\");
  ASSERT_FALSE(no_messages);
  EXPECT_EQ(no_messages.error().exit_code, 84);
  EXPECT_EQ(no_messages.error().message, "Can't open MESSAGES.RA...");

  // Without AREAS.BBS the names serve as tags.
  quick_config({{5, "Five"}});
  // The CONFIG.RA written above is not in the current directory, so without an RA value CONFIG.BBS
  // is read.
  auto no_tags = load_bbs_config(p, std::nullopt);
  ASSERT_TRUE(no_tags);
  EXPECT_EQ(no_tags->areas[5].tag, "Five");
}

}  // namespace
}  // namespace omusered
