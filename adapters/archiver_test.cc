/*
 * Runs the archiver programs on real files in a temporary directory and judges them by exit
 * status, error text and what the archive holds. Each test runs once per Archiver parameter: the
 * fixture puts files in place, packs them with that archiver's opening words plus the test's own
 * arguments, then has a real extractor unpack the result elsewhere. The extractors unzip, arc and
 * lhasa must therefore be installed.
 */
#include "adapters/archiver.h"

#include <gtest/gtest.h>

#include "adapters/test_support.h"

namespace adapters {
namespace {

using namespace adapters::testing;

// What differs between the archivers under test. `usage` is compared with the whole error output,
// so it includes the newline, and `extract` begins with the extractor's own name.
struct Archiver {
  std::string program;
  std::vector<std::string> command;  // the words before the archive
  std::string extension;
  std::string usage;
  // Extracts the archive named last into the current directory.
  std::vector<std::string> extract;
};

// GoogleTest finds this by argument-dependent lookup and prints the program's name for a parameter
// instead of its raw bytes.
void PrintTo(const Archiver& a, std::ostream* os) { *os << a.program; }

const Archiver kZip{
    "PKZIP", {"-a"}, ".ZIP", "usage: PKZIP -a ARCHIVE PATTERN...\n", {"unzip", "-q"}};
const Archiver kArc{"PKARC", {"a"}, ".ARC", "usage: PKARC a ARCHIVE PATTERN...\n", {"arc", "x"}};
// The optional -m is among the command words here, so every LHARC packing also exercises the
// skipping of a switch.
const Archiver kLzh{
    "LHARC", {"a", "-m"}, ".LZH", "usage: LHARC a [-m] ARCHIVE PATTERN...\n", {"lhasa", "xq"}};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A bundle as the door leaves it: mixed-case names, binary bytes, files of another node.
std::map<std::string, std::string> bundle() {
  std::string binary;
  // 37 is odd, so the products run through all 256 byte values before repeating, and 600 steps
  // cover each at least twice; i = 7 gives 259, kept as 3. Any text conversion on the way would
  // show.
  for (int i = 0; i < 600; ++i) binary += static_cast<char>((i * 37) & 0xFF);
  return {
      {"Bat1Mail.omv", binary + "\xFF\xFF\x1A\r\n"},
      {"MAIL1IDX.OMV", std::string(3000, 'x') + "\xFF"},
      {"user1.omv", "caller\r\n"},
      {"summary1.OMV", "summary\r\n"},
      {"AREAS1.OMV", "areas"},
  };
}

// Near misses that the patterns must leave out: BAT2MAIL.OMV differs from a wanted name in its
// digit, MAIL1IDX.BAK in its extension.
const std::map<std::string, std::string> kOthers = {
    {"BAT2MAIL.OMV", "node two"}, {"NOTES.TXT", "not mail"}, {"MAIL1IDX.BAK", "old"}};

class ArchiverTest : public ::testing::TestWithParam<Archiver> {
 protected:
  Outcome pack(std::vector<std::string> tail, std::map<std::string, std::string> env = {}) {
    std::vector<std::string> args = GetParam().command;
    args.insert(args.end(), tail.begin(), tail.end());
    return run({bin(GetParam().program), args, work.path(), env});
  }

  // The files the archive holds (names folded to lower case, as the LZH lister folds them),
  // extracted by the real tool.
  std::map<std::string, std::string> unpack(const std::string& archive) {
    // A fresh directory for each call, so that the names listed afterwards are exactly those
    // extracted.
    TempDir out;
    std::vector<std::string> args(GetParam().extract.begin() + 1, GetParam().extract.end());
    args.push_back(work / archive);
    Outcome r = run({GetParam().extract[0], args, out.path()});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    std::map<std::string, std::string> files;
    // Folding the keys hides how a name was spelled, so a test that cares about case has to look
    // in the archive's raw bytes.
    for (const std::string& n : names_in(out.path())) files[lower(n)] = read_file(out / n);
    return files;
  }

  void put(const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) write_file(work / name, bytes);
  }

  // GoogleTest makes a new fixture object for each test, so each one starts with an empty
  // directory.
  TempDir work;
};

TEST_P(ArchiverTest, PacksTheDoorsFileListUnderTheArchiversExtension) {
  put(bundle());
  put(kOthers);
  // ACCESS1.OMV does not exist: a pattern that finds nothing is no error as long as another finds
  // something.
  Outcome r =
      pack({"BAT1MAIL", "BAT1*.OMV", "????1*.OMV", "SUMMARY1.OMV", "AREAS1.OMV", "ACCESS1.OMV"});
  ASSERT_EQ(r.code, 0) << r.err;

  std::string archive = "BAT1MAIL" + GetParam().extension;
  std::map<std::string, std::string> expected;
  for (const auto& [name, bytes] : bundle()) expected[lower(name)] = bytes;
  // Comparing whole maps catches a file too many as well as a missing or altered one.
  EXPECT_EQ(unpack(archive), expected);

  // Names are stored as on disk, and no work files are left beside the archive.
  std::string raw = read_file(work / archive);
  // Archive headers hold names uncompressed, so a plain search of the bytes shows the exact case.
  for (const auto& [name, bytes] : bundle()) EXPECT_NE(raw.find(name), std::string::npos) << name;
  std::vector<std::string> left = names_in(work.path());
  // The one extra entry is the archive: 5 + 3 + 1 = 9.
  EXPECT_EQ(left.size(), bundle().size() + kOthers.size() + 1);
}

TEST_P(ArchiverTest, MatchesSingleCharacterWildcardsAndNamesWithoutRegardToCase) {
  put(bundle());
  put(kOthers);
  ASSERT_EQ(pack({"OUT", "mail?idx.omv", "BAT1MAIL.OMV"}).code, 0);
  EXPECT_EQ(unpack("OUT" + GetParam().extension),
            (std::map<std::string, std::string>{{"bat1mail.omv", bundle()["Bat1Mail.omv"]},
                                                {"mail1idx.omv", bundle()["MAIL1IDX.OMV"]}}));
}

TEST_P(ArchiverTest, KeepsAGivenExtensionAndStoresAPathedFileByItsNameAlone) {
  put(bundle());
  write_file(work / "Extra/News.Txt", "news of the week\r\n");
  // The two files lie in different directories, so the archiver runs its tool twice on the same
  // working archive, and the second run must keep what the first stored.
  Outcome r = pack({"UNKNOWN2.ZXR", "AREAS1.OMV", "EXTRA\\NEWS.TXT"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(work / ("UNKNOWN2.ZXR" + GetParam().extension)));
  EXPECT_EQ(unpack("UNKNOWN2.ZXR"),
            (std::map<std::string, std::string>{{"areas1.omv", "areas"},
                                                {"news.txt", "news of the week\r\n"}}));
  // Contents alone would not reveal a stored path, so the directory's name is looked for in the
  // raw bytes.
  EXPECT_EQ(read_file(work / "UNKNOWN2.ZXR").find("Extra"), std::string::npos);
}

TEST_P(ArchiverTest, TakesDosDrivesAndPathsForTheArchive) {
  put(bundle());
  fs::create_directories(work / "out");
  // Drive C maps to the temporary directory, where "OUT" must be found as "out"; the file to pack
  // is still taken from the current directory.
  Outcome r = pack({"C:\\OUT\\BAT1MAIL", "AREAS1.OMV"}, {{"MAILDOOR_DRIVES", "C=" + work.path()}});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(unpack("out/BAT1MAIL" + GetParam().extension),
            (std::map<std::string, std::string>{{"areas1.omv", "areas"}}));
}

TEST_P(ArchiverTest, AddsToAnExistingArchiveLeavingNoBackupBehind) {
  put(bundle());
  ASSERT_EQ(pack({"BAT1MAIL", "AREAS1.OMV"}).code, 0);
  // The second run works on a copy of the first archive and renames it into place, so both files
  // must be there afterwards.
  ASSERT_EQ(pack({"BAT1MAIL", "USER1.OMV"}).code, 0);
  EXPECT_EQ(
      unpack("BAT1MAIL" + GetParam().extension),
      (std::map<std::string, std::string>{{"areas1.omv", "areas"}, {"user1.omv", "caller\r\n"}}));
  // A backup copy or a leftover working directory would raise the count above 5 + 1.
  EXPECT_EQ(names_in(work.path()).size(), bundle().size() + 1);
}

TEST_P(ArchiverTest, FailsWithoutAnArchiveWhenNothingCanBePacked) {
  put(kOthers);
  struct Case {
    std::vector<std::string> tail;
    std::map<std::string, std::string> env;
  };
  const Case cases[] = {
      {{"BAT1MAIL", "BAT1*.OMV", "????1*.OMV"}, {}},            // no pattern matches
      {{"NODIR\\BAT1MAIL", "NOTES.TXT"}, {}},                   // no such directory
      {{"X:\\BAT1MAIL", "NOTES.TXT"}, {}},                      // a drive not mapped
      {{"BAT1MAIL", "NOTES.TXT"}, {{"PATH", "/nonexistent"}}},  // the tool is missing
  };
  // The cases share one directory, so a leftover from one would also fail those after it.
  for (const Case& c : cases) {
    Outcome r = pack(c.tail, c.env);
    EXPECT_NE(r.code, 0) << c.tail[0];
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(names_in(work.path()).size(), kOthers.size()) << c.tail[0];
  }
}

TEST_P(ArchiverTest, RefusesOtherCommandLinesWithItsUsage) {
  put(bundle());
  const std::string program = bin(GetParam().program);
  // In turn: no words at all, the command without an archive, and two other commands.
  const std::vector<std::string> lines[] = {
      {},
      GetParam().command,
      {"x", "BAT1MAIL", "AREAS1.OMV"},
      {"-d", "BAT1MAIL", "AREAS1.OMV"},
  };
  for (const auto& args : lines) {
    Outcome r = run({program, args, work.path()});
    // Status 2 marks a refused command line, apart from the 1 that the archiver gives for its own
    // failures.
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, GetParam().usage);
  }
  std::vector<std::string> args = GetParam().command;
  // An archive without a pattern is refused too, since at least two arguments must follow the
  // command.
  args.insert(args.end(), {"BAT1MAIL"});
  EXPECT_EQ(run({program, args, work.path()}).err, GetParam().usage);
  EXPECT_EQ(names_in(work.path()).size(), bundle().size());
}

// The generator names each instance after its program, which works because these names are unique
// and purely alphanumeric, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Archivers, ArchiverTest, ::testing::Values(kZip, kArc, kLzh),
                         [](const auto& p) { return p.param.program; });

}  // namespace
}  // namespace adapters
