/*
 * Checks wildcard matching, DOS path translation and the lookup that ignores case. The first two
 * run tables through functions that never touch the disk; the last builds real files in a
 * temporary directory.
 */
#include "adapters/adapter_util.h"

#include <gtest/gtest.h>

#include "adapters/test_support.h"

namespace adapters {
namespace {

using namespace adapters::testing;

TEST(WildcardTest, MatchesDosPatternsWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // The "*X*Y" rows make the matcher go back to its last star, and "README" and "BAT1MAIL" need
  // the second try without ".*".
  const Case cases[] = {
      {"BAT1*.OMV", "bat1mail.omv", true},
      {"BAT1*.OMV", "BAT2MAIL.OMV", false},
      {"????1*.OMV", "MAIL1IDX.OMV", true},
      {"????1*.OMV", "USER1.OMV", true},
      {"????1*.OMV", "SUMMARY1.OMV", false},
      {"MAIL?IDX.OMV", "Mail1Idx.Omv", true},
      {"MAIL?IDX.OMV", "MAILIDX.OMV", false},
      {"*.?XR", "MYBBS.ZXR", true},
      {"*.?XR", "MYBBS.XR", false},
      {"*.*", "README", true},
      {"BAT1MAIL.*", "BAT1MAIL", true},
      {"BAT1MAIL.*", "BAT1MAILX", false},
      {"AREAS1.OMV", "AREAS1.OMV.BAK", false},
      {"*X*Y", "aXbXcY", true},
      {"*X*Y", "aXbXcYz", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(DosPathTest, TranslatesBackslashesAndDrives) {
  // The lower-case letter and the trailing slash must both be normalised for the rows below to
  // hold.
  const DriveMap drives = parse_drives("c=/srv/bbs/c/,D=/mnt/files");
  struct Case {
    const char* dos;
    const char* cwd;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"OUT\\BAT1MAIL", "/srv/bbs/c/door", "OUT/BAT1MAIL"},
      {"C:\\OUT\\BAT1MAIL", "/elsewhere", "/srv/bbs/c/OUT/BAT1MAIL"},
      {"d:NEWS.TXT", "/elsewhere", "/mnt/files/NEWS.TXT"},
      {"\\DVN", "/mnt/files/door", "/mnt/files/DVN"},
      {"\\DVN", "/srv/bbs/cx", "/DVN"},  // a sibling of a drive's root is not on it
      {"\\DVN", "/elsewhere", "/DVN"},
      {"E:\\X", "/elsewhere", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(translate_path(c.dos, drives, c.cwd), c.host) << c.dos;
}

TEST(DosPathTest, FindsFilesAndDirectoriesWithoutRegardToCase) {
  TempDir t;
  write_file(t / "Extra/Inner/News.Txt", "x");
  EXPECT_EQ(find_existing(t / "EXTRA/inner/NEWS.TXT"), t / "Extra/Inner/News.Txt");
  // The file lies one level deeper, in Inner; the lookup does not search subdirectories.
  EXPECT_EQ(find_existing(t / "EXTRA/NEWS.TXT"), std::nullopt);

  write_file(t / "Extra/b.omv", "x");
  write_file(t / "Extra/A.OMV", "x");
  write_file(t / "Extra/.hidden.omv", "x");
  write_file(t / "Extra/A?.OMV", "x");
  std::vector<std::string> found;
  // The temporary path starts with a slash and no drives are mapped, so translation only turns the
  // backslashes. "extra" must still be found as "Extra", and its subdirectory Inner must not be
  // listed.
  for (const Found& f : expand_pattern(t.path() + "\\extra\\*.OMV", {}, "/"))
    found.push_back(f.name);
  EXPECT_EQ(found, (std::vector<std::string>{
                       "A.OMV", "b.omv"}));  // byte order; no directories, no names DOS cannot have
}

}  // namespace
}  // namespace adapters
