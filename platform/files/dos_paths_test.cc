/*
 * Checks DOS path mapping, wildcard matching, text mode and the open-file layer, mostly against
 * real files in a temporary directory made for each test. The path tests pass the drive map and
 * current directory to the constructor, so neither the environment nor the process's own directory
 * affects them. Most tests run a table of cases through one loop and print the DOS path or pattern
 * on failure. Tests that deliberately put two spellings of a name side by side need a
 * case-sensitive file system. The lock tests open one file twice within the process.
 */
#include "platform/files/dos_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/files/dos_file.h"
#include "platform/testing/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// translate() works on text alone and never looks at the disk, so these roots need not exist and
// the case of every name comes through unchanged.
TEST(DosPaths, TranslatesDrivesBackslashesAndRoots) {
  // The current directory lies under C's root. That is why "\DVN" lands in /srv/c and "C:X.TXT" in
  // node1, while "D:X.TXT" falls back to the root of D.
  DosPaths paths({{'C', "/srv/c"}, {'D', "/mnt/files"}}, "/srv/c/ra/node1");
  struct Case {
    const char* dos;
    std::optional<std::string> host;
  } cases[] = {
      {"C:\\RA\\MSGBASE\\MSGHDR.BBS", "/srv/c/RA/MSGBASE/MSGHDR.BBS"},
      {"c:\\ra", "/srv/c/ra"},
      {"D:\\FILES\\UPLOADS", "/mnt/files/FILES/UPLOADS"},
      {"\\DVN", "/srv/c/DVN"},  // root of the current drive
      {"DORINFO1.DEF", "/srv/c/ra/node1/DORINFO1.DEF"},
      {"SUB\\X.TXT", "/srv/c/ra/node1/SUB/X.TXT"},
      {"C:X.TXT", "/srv/c/ra/node1/X.TXT"},  // drive-relative: the current directory
      {"D:X.TXT", "/mnt/files/X.TXT"},
      {"E:\\NOWHERE\\X", std::nullopt},  // unmapped drive names no file
  };
  for (const auto& c : cases) EXPECT_EQ(paths.translate(c.dos), c.host) << c.dos;

  // A sibling of a drive's root is not on that drive.
  EXPECT_EQ(DosPaths({{'C', "/srv/c"}}, "/srv/cx").translate("\\DVN"), "/DVN");

  // With no drives, no root can hold the current directory, so a rooted path passes through with
  // its slashes turned; a drive letter still fails.
  DosPaths unmapped({}, "/home/bbs");
  EXPECT_EQ(unmapped.translate("\\DVN"), "/DVN");
  EXPECT_EQ(unmapped.translate("C:\\DVN"), std::nullopt);
}

// "bad" has no "=" as its second character and "=x" is shorter than three, so both are dropped.
// The letter "d" is raised to "D" and the trailing slash of its root removed.
TEST(DosPaths, ParsesDriveMap) {
  auto drives = DosPaths::parse_drives("C=/srv/bbs/c,d=/mnt/files/,bad,=x");
  // The count comes first because operator[] below would insert an empty entry for a letter that
  // is absent.
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives['C'], "/srv/bbs/c");
  EXPECT_EQ(drives['D'], "/mnt/files");
}

TEST(DosPaths, FindsFilesWithoutRegardToCase) {
  TempDir t;
  t.write("ra/msgbase/msghdr.bbs", "x");
  DosPaths paths({{'C', t.path()}}, t.path());
  // No directory is spelled RA here, so the quick listing of the parent fails and the path is
  // matched one component at a time.
  EXPECT_EQ(paths.find("C:\\RA\\MSGBASE\\MSGHDR.BBS"), t.path() + "/ra/msgbase/msghdr.bbs");
  EXPECT_EQ(paths.find("ra\\MsgBase\\msgHDR.bbs"), t.path() + "/ra/msgbase/msghdr.bbs");
  EXPECT_EQ(paths.find("C:\\RA\\MSGBASE\\MSGTXT.BBS"), std::nullopt);
  // The file exists one level further down; a lookup never descends to search for it.
  EXPECT_EQ(paths.find("C:\\RA\\MSGHDR.BBS"), std::nullopt);
  EXPECT_EQ(paths.find("Q:\\RA\\MSGBASE\\MSGHDR.BBS"), std::nullopt);
}

TEST(DosPaths, FindsARegularFileWithItsSizeAndDate) {
  TempDir t;
  t.write("files/chess.zip", "12345");
  // The name resolves without regard to case, but the result is then refused because it is not a
  // regular file.
  fs::create_directory(t.path() + "/files/sub.zip");
  fs::create_symlink(t.path() + "/files/chess.zip", t.path() + "/files/LINK.ZIP");
  fs::create_symlink(t.path() + "/files/gone.zip", t.path() + "/files/DANGLING.ZIP");
  // A dangling link spelled as asked is the name's entry, even beside a file of another case.
  fs::create_symlink(t.path() + "/files/gone.zip", t.path() + "/files/twin.zip");
  // Asking for twin.zip stops at the link, since lstat sees an entry there, and never falls back
  // to this file. Asking for TWIN.ZIP takes the exact spelling before any listing is made.
  t.write("files/TWIN.ZIP", "12345");
  DosPaths paths({{'C', t.path()}}, t.path());
  struct Case {
    const char* dos;
    std::optional<std::string> found;  // the host path, when a file is found
  } cases[] = {
      {"C:\\files\\chess.zip", t.path() + "/files/chess.zip"},  // as spelled on disk
      {"C:\\FILES\\CHESS.ZIP", t.path() + "/files/chess.zip"},  // another case
      {"C:\\FILES\\LINK.ZIP", t.path() + "/files/LINK.ZIP"},    // a link to a file
      {"C:\\FILES\\SUB.ZIP", std::nullopt},                     // a directory
      {"C:\\FILES\\DANGLING.ZIP", std::nullopt},
      {"C:\\files\\twin.zip", std::nullopt},
      {"C:\\FILES\\TWIN.ZIP", t.path() + "/files/TWIN.ZIP"},
      {"C:\\FILES\\MISSING.ZIP", std::nullopt},
      {"Q:\\FILES\\CHESS.ZIP", std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = paths.find_file(c.dos);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << c.dos;
    if (!found) continue;
    EXPECT_EQ(found->host_path, *c.found) << c.dos;
    EXPECT_EQ(found->size, 5u) << c.dos;
    struct stat st {};
    // stat follows links, as find_file() does, so for LINK.ZIP both sides carry the target's time.
    ASSERT_EQ(::stat(c.found->c_str(), &st), 0);
    uint16_t date = 0, time = 0;
    dos_date_time(st.st_mtime, date, time);
    EXPECT_EQ(found->mtime, st.st_mtime) << c.dos;
    EXPECT_EQ(found->dos_date, date) << c.dos;
  }
}

TEST(DosPaths, CreatesInExistingDirectoryWithTheDoorsSpelling) {
  TempDir t;
  t.write("node1/old.omv", "x");
  DosPaths paths({{'C', t.path()}}, t.path() + "/node1");
  EXPECT_EQ(paths.for_create("BAT1MAIL.OMV"), t.path() + "/node1/BAT1MAIL.OMV");
  // The directory takes its spelling from the disk, but the new last name keeps the caller's.
  EXPECT_EQ(paths.for_create("C:\\NODE1\\NEW.TXT"), t.path() + "/node1/NEW.TXT");
  // An existing file of another case is the same DOS file.
  EXPECT_EQ(paths.for_create("OLD.OMV"), t.path() + "/node1/old.omv");
  EXPECT_EQ(paths.for_create("C:\\MISSING\\NEW.TXT"), std::nullopt);
}

TEST(DosPaths, ResolvesTheSameWhetherOrNotTheDirectoryIsSpelledAsOnDisk) {
  TempDir t;
  t.write("node1/old.omv", "x");
  DosPaths paths({{'C', t.path()}}, t.path());
  const std::string node = t.path() + "/node1";
  // Paths spelled node1 list the parent directly; those with NODE1, ".." or a doubled backslash
  // are walked by component. The walk drops empty components but keeps "..", hence "/../node1/" in
  // the expected path. With old.omv used as a directory, the listing fails and the walk must also
  // end in nullopt.
  struct Case {
    const char* dos;
    std::optional<std::string> found, to_create;
  } cases[] = {
      {"C:\\node1\\OLD.OMV", node + "/old.omv", node + "/old.omv"},
      {"C:\\NODE1\\OLD.OMV", node + "/old.omv", node + "/old.omv"},
      {"C:\\node1\\NEW.OMV", std::nullopt, node + "/NEW.OMV"},
      {"C:\\NODE1\\NEW.OMV", std::nullopt, node + "/NEW.OMV"},
      {"C:\\NODE1\\..\\NODE1\\OLD.OMV", node + "/../node1/old.omv", node + "/../node1/old.omv"},
      {"C:\\node1\\\\OLD.OMV", node + "/old.omv", node + "/old.omv"},
      {"C:\\node1\\old.omv\\X", std::nullopt, std::nullopt},
      {"C:\\node1\\SUB\\X", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths.find(c.dos), c.found) << c.dos;
    EXPECT_EQ(paths.for_create(c.dos), c.to_create) << c.dos;
  }
}

TEST(DosWildcard, MatchesWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.PKT", "0000ffff.pkt", true},
      {"*.PKT", "a.b.pkt", true},
      {"*.PKT", "x.pk", false},
      {"*.PKT", "x.pkt.bak", false},
      {"*.?UT", "00010002.OUT", true},
      {"*.?UT", "00010002.cut", true},
      {"*.?UT", "00010002.UT", false},
      {"*.?UT", "00010002.CUTX", false},
      {"BAT?MAIL.OMV", "bat2mail.omv", true},
      {"BAT?MAIL.OMV", "BAT12MAIL.OMV", false},
      {"BAT?MAIL.OMV", "BATMAIL.OMV", false},
      {"BAT1*.OMV", "BAT2MAIL.OMV", false},
      {"????1*.OMV", "MAIL1IDX.OMV", true},
      {"????1*.OMV", "USER1.OMV", true},
      {"????1*.OMV", "SUMMARY1.OMV", false},
      {"MAIL*", "MAIL1IDX.OMV", true},
      {"*X*Y", "aXbXcY", true},  // the last "*" backtracks
      {"*X*Y", "aXbXcYz", false},
      {"*X", "*aX", true},  // a "*" in the pattern is a wildcard even against a "*"
      {"*", "A.B", true},
      {"*", "", true},
      {"?", "", false},
      // "X.*" takes a name without an extension, as DOS does, but no longer name.
      {"*.*", "README", true},
      {"BAT1MAIL.*", "BAT1MAIL", true},
      {"BAT?MAIL.*", "bat1mail", true},
      {"BAT1MAIL.*", "BAT1MAILX", false},
      {"BAT1MAIL.*", "BAT1MAIL.OMV.X", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(DosSearch, ListsMatchingFilesInByteOrderWithDosDates) {
  TempDir t;
  t.write("b.pkt", "12345");
  // Order is by unsigned byte: "A" (0x41), "_" (0x5F), "b" (0x62), then 0xC3. A case-blind or
  // locale sort would differ.
  for (const char* name : {"A.PKT", "_z.pkt", "\xc3\xa9.pkt", "c.txt"}) t.write(name);
  // Names DOS cannot have: our own temporary files, and names the tools would expand.
  for (const char* name : {".b.pkt.Ab12Cd", ".pkt", "A?.PKT", "*.pkt"}) t.write(name);
  fs::create_directory(t.path() + "/dir.pkt");
  auto hits = dos_search(t.path(), "*.PKT");
  std::vector<std::string> names;
  for (const auto& h : hits) names.push_back(h.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.PKT", "_z.pkt", "b.pkt", "\xc3\xa9.pkt"}));
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[2].size, 5u);
  EXPECT_EQ(hits[2].host_path, t / "b.pkt");
  EXPECT_TRUE(dos_search(t / "missing", "*.PKT").empty());

  uint16_t date = 0, time = 0;
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 20;
  tm.tm_hour = 23;
  tm.tm_min = 58;
  tm.tm_sec = 31;
  // Lets mktime work out daylight saving itself. dos_date_time() converts back in the same local
  // zone, so the clock time set here returns.
  tm.tm_isdst = -1;
  dos_date_time(std::mktime(&tm), date, time);
  // 2026 - 1980 = 46, and tm_mon counts from 0, so 11 is stored as month 12.
  EXPECT_EQ(date, (46 << 9) | (12 << 5) | 20);
  // Seconds are kept in units of two: 31 / 2 = 15, losing the odd second.
  EXPECT_EQ(time, (23 << 11) | (58 << 5) | 15);
}

TEST(DosPaths, SearchesAPatternThatCarriesAPath) {
  TempDir t;
  t.write("node1/x.txt");
  for (const char* name : {"Up/b.zxr", "Up/A.ZXR", "Up/.A.ZXR.tmp", "Up/Inner/C.ZXR"})
    t.write(name);
  fs::create_directory(t / "Up/dir.zxr");
  DosPaths paths({{'C', t.path()}}, t / "node1");
  // Gives host paths rather than names, so that the spelling of the resolved directory is checked
  // too.
  auto names = [&](std::string_view pattern) {
    std::vector<std::string> out;
    for (const auto& e : paths.search(pattern)) out.push_back(e.host_path);
    return out;
  };
  const std::vector<std::string> up = {t / "Up/A.ZXR", t / "Up/b.zxr"};
  EXPECT_EQ(names("C:\\UP\\*.?XR"), up);
  // The ".." is carried into the result, not folded away, so hits are reached through node1.
  EXPECT_EQ(names("..\\up\\*.zxr"),
            (std::vector<std::string>{t / "node1/../Up/A.ZXR", t / "node1/../Up/b.zxr"}));
  EXPECT_EQ(names("*.TXT"), (std::vector<std::string>{t / "node1/x.txt"}));
  EXPECT_TRUE(names("C:\\MISSING\\*.ZXR").empty());
  // A trailing backslash leaves an empty pattern, which matches nothing rather than everything.
  EXPECT_TRUE(names("C:\\UP\\").empty());
  EXPECT_TRUE(names("Q:\\*.*").empty());
}

// In "\r\r\n" only the CR next to the LF goes. What remains is again a CR LF, so text must not be
// translated twice.
TEST(TextMode, TranslatesLineEnds) {
  struct Case {
    std::string_view raw, text;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb", "a\rb"},  // a lone CR is data
      {"\r\r\n", "\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_text_mode(c.raw), c.text);
    EXPECT_EQ(to_text_mode(from_text_mode(c.raw)), to_text_mode(c.text));
  }
  EXPECT_EQ(to_text_mode("x\ny\n"), "x\r\ny\r\n");
}

TEST(Files, PositionedRecordsAndAtomicWrites) {
  TempDir t;
  std::string p = t.path() + "/REC.DAT";
  auto f = File::create(p);
  ASSERT_TRUE(f.has_value());
  std::byte rec[4] = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
  // Writing past the end of an empty file extends it: 8 + 4 = 12 bytes, the first eight reading as
  // zeros.
  ASSERT_TRUE(f->write_at(8, rec).has_value());
  EXPECT_EQ(*f->size(), 12u);
  std::byte back[8]{};
  EXPECT_EQ(*f->read_at(8, back), 4u);  // short at the end of the file
  EXPECT_EQ(back[3], std::byte{4});

  EXPECT_EQ(File::open_read(t.path() + "/NONE").error(), FileError::NotFound);
  EXPECT_EQ(read_file(t.path() + "/NONE").error(), FileError::NotFound);

  // Twelve bytes, the same length as the record file it replaces, so only comparing the contents
  // can tell new from old.
  std::string text = "new contents";
  ASSERT_TRUE(write_file_atomic(p, std::as_bytes(std::span(text))).has_value());
  auto data = read_file(p);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->data()), data->size()), text);
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(t.path())) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary left behind
}

TEST(Sharing, LockOnTheRunningProgramWorks) { EXPECT_TRUE(sharing_available()); }

// Open-file locks belong to each open of the file, so two opens in one process conflict here;
// traditional per-process locks would not.
TEST(File, ARangeLockHoldsOffTheSameRangeOnlyUntilItIsReleased) {
  TempDir t;
  const std::string path = t.path() + "/MSGHDR.BBS";
  ASSERT_TRUE(File::create(path).has_value());
  auto a = File::open_update(path);
  auto b = File::open_update(path);
  ASSERT_TRUE(a && b);
  // Whether `f` could lock `length` bytes at `offset` without waiting.
  auto free_for = [](File& f, off_t offset, off_t length) {
    // The zeroed structure matters: the F_OFD_ commands require l_pid to be 0.
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = offset;
    lk.l_len = length;
    if (::fcntl(f.fd(), F_OFD_SETLK, &lk) != 0) return false;
    // Releases the probe's lock at once, so that one check cannot influence the next.
    lk.l_type = F_UNLCK;
    (void)::fcntl(f.fd(), F_OFD_SETLK, &lk);
    return true;
  };
  // Covers bytes 187 to 373, the second record of 187 bytes. The file is still empty; a lock may
  // lie beyond its end.
  ASSERT_TRUE(a->lock_range(187, 187).has_value());
  EXPECT_FALSE(free_for(*b, 187, 187));
  EXPECT_FALSE(free_for(*b, 373, 1));  // the record's last byte
  EXPECT_TRUE(free_for(*b, 0, 187));   // the records either side
  EXPECT_TRUE(free_for(*b, 374, 187));
  a->unlock_range(187, 187);
  EXPECT_TRUE(free_for(*b, 187, 187));
}

TEST(File, CreateReplacesASymbolicLinkAndLeavesItsTargetAlone) {
  TempDir t;
  t.write("OUTSIDE/TARGET", "precious");
  const std::string name = t / "BAT1MAIL.OMV";
  // One target exists and one does not: following the link would truncate the first or create the
  // second.
  for (const std::string& target : {t / "OUTSIDE/TARGET", t / "OUTSIDE/ABSENT"}) {
    SCOPED_TRACE(target);
    // On the second pass this clears the file made by the first, without which create_symlink
    // would throw.
    fs::remove(name);
    fs::create_symlink(target, name);
    auto f = File::create(name);
    ASSERT_TRUE(f.has_value());
    std::string text = "bundle";
    ASSERT_TRUE(f->write_at(0, std::as_bytes(std::span(text))).has_value());
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(fs::file_size(name), text.size());
  }
  std::ifstream in(t / "OUTSIDE/TARGET");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
  EXPECT_FALSE(fs::exists(t / "OUTSIDE/ABSENT"));
}

TEST(File, AWholeFileLockIsRefusedToASecondOpenFileUntilTheFirstCloses) {
  TempDir t;
  const std::string path = t / "NODE.LCK";
  auto a = File::open_or_create(path);
  auto b = File::open_or_create(path);
  ASSERT_TRUE(a && b);
  // Comparing with a plain bool needs a value that equals it, so an error fails too; a bare truth
  // test would accept a held false.
  EXPECT_EQ(a->try_lock_exclusive(), true);
  EXPECT_EQ(b->try_lock_exclusive(), false);
  a->close();
  EXPECT_EQ(b->try_lock_exclusive(), true);
  // The lock file is never written through a link.
  fs::create_symlink(t / "ELSEWHERE", t / "LINK.LCK");
  EXPECT_FALSE(File::open_or_create(t / "LINK.LCK").has_value());
  EXPECT_FALSE(fs::exists(t / "ELSEWHERE"));
}

}  // namespace
}  // namespace platform
