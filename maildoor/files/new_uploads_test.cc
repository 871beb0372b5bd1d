/*
 * Runs the new-uploads search against real files in a temporary directory that stands for drive
 * C:, and compares the exact bytes it sends out. A test writes an area list and catalogues,
 * creates files with chosen dates, adjusts the input and calls run, which appends to three
 * strings: screen, summary and local. Because they are appended to, a test that runs twice clears
 * those it checks again. The summary is compared after text-mode conversion, so its line ends
 * differ from those on the screen.
 */
#include "maildoor/files/new_uploads.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/files/dos_file.h"
#include "platform/testing/temp_dir.h"

namespace maildoor::files {
namespace {

namespace fs = std::filesystem;

struct Date {
  int year, month, day;
};

// A C: drive in a temporary directory, the door's current directory at its root.
class NewUploads : public ::testing::Test {
 protected:
  // Level 50 and a last call on March 15, 1991 are the defaults that the file dates, area levels
  // and expected headings below are chosen around.
  NewUploads() {
    root_ = platform::testing::make_temp_dir("uploads.");
    in.security_level = 50;
    in.last_call_date = "03-15-91";
  }
  ~NewUploads() override { fs::remove_all(root_); }

  // Missing parent directories are made on the way, and an existing file is replaced. Binary mode
  // keeps the CR LF pairs of the catalogues exactly as written.
  void write(const std::string& rel, std::string_view content) {
    fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
    std::ofstream(root_ + "/" + rel, std::ios::binary) << content;
  }
  // A file of `size` bytes whose modification time falls at noon of the given local day.
  void upload(const std::string& rel, size_t size, Date d) {
    // The content goes in first, because writing it afterwards would set the modification time to
    // now.
    write(rel, std::string(size, 'u'));
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = 12;
    // Lets mktime work out whether daylight saving time applies on that day; noon leaves room so
    // that an hour's shift could not change the date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ + "/" + rel).c_str(), times, 0), 0);
  }

  void run() {
    // The drive table is built anew on each run, and the second argument makes the root the
    // current directory, where a bare FLSEARCH.DVN is looked for.
    platform::DosPaths paths({{'C', root_}}, root_);
    // Captures the two channels the search talks through: text for the caller's screen and text
    // for the local screen. They are kept apart so that a test can prove a warning did not reach
    // the caller.
    struct Recording final : SilentTalk {
      Recording(std::string& s, std::string& l) : screen(s), local(l) {}
      void send_text(std::string_view t) override { screen += t; }
      void local_print(std::string_view t) override { local += t; }
      std::string& screen;
      std::string& local;
    } talk(screen, local);
    // As the summary file's text-mode stream puts it on disk.
    list_new_uploads(in, paths, talk,
                     [this](std::string_view t) { summary += platform::to_text_mode(t); });
  }

  NewUploadsInput in;
  std::string screen, summary, local;
  std::string root_;
};

// The screen heading without colours, for the default last-call date; tests that set ansi or
// another date spell out their own.
const std::string kScreenHead =
    "\r\nSearching for New Uploads Since 3/15/1991 in Eligible Download Areas...\r\n"
    "           -=> hit <F6> to view in OMV <=-\r\n\n";
// The search sends bare line feeds here; the CR before each one comes from the text-mode
// conversion in run.
const std::string kSummaryHead = "\r\n\r\nNew Files Uploaded since you logged on 3/15/1991\r\n";

// The search sends "\n\r" on both sides of this heading, which the conversion turns into "\r\n\r".
std::string area_heading(const std::string& name) {
  return "\r\n\r-=> New Uploads in File Area \"" + name + "\":\r\n\r";
}

// One new file, one a day too old, a continuation line and a name with no file: the summary gets
// just the first. The old file is not offered as a latest file, because the area has something
// new. The second area has no catalogue and so ends at its heading.
TEST_F(NewUploads, ListsNewFilesWithColoursOnBothSinks) {
  in.ansi = true;
  write("FLSEARCH.DVN", "C:\\FILES\\DOS\\ 50 New_Uploads_For_DOS\r\nC:\\NOWHERE 10 Gone\r\n");
  // The ninth character is a blank and the field has no dot, so the blank becomes the dot and the
  // two blanks before it are removed: "PKZ110   EXE" is looked up and listed as PKZ110.EXE.
  write("FILES/DOS/FILES.BBS",
        "PKZ110   EXE Zip it up\r\n"
        "             a continuation line\r\n"
        "OLD.ZIP      Before your call\r\n"
        "MISSING.ZIP  Not in the directory\r\n");
  upload("FILES/DOS/PKZ110.EXE", 1234, {1991, 3, 15});
  upload("FILES/DOS/OLD.ZIP", 99, {1991, 3, 14});
  run();

  EXPECT_EQ(
      screen,
      "\x1b[35m\r\nSearching for New Uploads Since 3/15/1991 in Eligible Download Areas...\r\n"
      "           -=> hit \x1b[30m\x1b[5m\x1b[47m <F6> \x1b[0m\x1b[1m\x1b[35m to view in OMV "
      "<=-\r\n\n"
      "\x1b[34mSearching File Area \x1b[31m\"New Uploads For DOS\"\x1b[33m\r\n"
      "\x1b[34mSearching File Area \x1b[31m\"Gone\"\x1b[33m\r\n");
  // The catalogue's own CR LF goes through the text-mode stream as it is.
  EXPECT_EQ(summary, kSummaryHead + area_heading("New Uploads For DOS") +
                         "PKZ110.EXE     1234  3-15-91 Zip it up\r\r\n" + area_heading("Gone"));
  EXPECT_EQ(local, "");
}

// Covers the three outcomes of an area in show mode: new files, none new, and no catalogue. The
// area list is a single line, as entries are split by white space alone. B.ZIP, dated March 1, is
// passed over in silence because A.ZIP is new.
TEST_F(NewUploads, ShowModeListsOnTheScreenToo) {
  in.show_files = true;
  write("FLSEARCH.DVN", "C:\\NEW 1 Fresh C:\\OLD 1 Stale C:\\NOWHERE 1 Gone");
  write("NEW/FILES.BBS", "A.ZIP        first\r\nB.ZIP        second\r\n");
  upload("NEW/A.ZIP", 1, {1991, 3, 20});
  upload("NEW/B.ZIP", 2, {1991, 3, 1});
  write("OLD/FILES.BBS", "C.ZIP        third\r\n");
  upload("OLD/C.ZIP", 3, {1990, 1, 1});
  run();

  // The lone CR after each listing is added for the screen; the summary does not get it.
  EXPECT_EQ(screen, kScreenHead +
                        "Searching File Area \"Fresh\"\r\n"
                        "A.ZIP             1  3-20-91 first\r\n\r"
                        "Searching File Area \"Stale\"\r\n"
                        "  ***None Found*** Latest Files are:\r\n"
                        "C.ZIP             3  1-01-90 third\r\n\r"
                        "Searching File Area \"Gone\"\r\n");
  EXPECT_EQ(summary, kSummaryHead + area_heading("Fresh") +
                         "A.ZIP             1  3-20-91 first\r\r\n" + area_heading("Stale") +
                         "      -=> No New Uploads Found <=- Latest Files are:\r\n\r" +
                         "C.ZIP             3  1-01-90 third\r\r\n" + area_heading("Gone"));
}

TEST_F(NewUploads, NewIsOnOrAfterThePreviousCallDay) {
  struct Case {
    const char* last_call;
    Date file;
    bool fresh;
  } cases[] = {
      {"03-15-91", {1991, 3, 15}, true},    // the day of the previous call
      {"03-15-91", {1991, 3, 14}, false},   // the day before
      {"03-15-91", {1992, 1, 1}, true},     // a later year, whatever the month
      {"03-15-91", {1990, 12, 31}, false},  // an earlier year never
      {"04-01-91", {1991, 3, 31}, false},  {"12-31-80", {2026, 12, 31}, false},  // 80 is 2080
      {"01-01-81", {1981, 1, 1}, true},                                          // 81 is 1981
      {"01-01-81", {1980, 12, 31}, false}, {"06-30-25", {2025, 7, 1}, true},
  };
  for (const auto& c : cases) {
    in.last_call_date = c.last_call;
    screen.clear();
    summary.clear();
    write("FLSEARCH.DVN", "C:\\AREA 0 Area");
    write("AREA/FILES.BBS", "F.ZIP        x\r\n");
    upload("AREA/F.ZIP", 1, c.file);
    run();
    // An old file appears in the summary too, as one of the latest files, so finding its name is
    // not enough: the "No New Uploads Found" text must also be absent.
    bool listed_as_new = summary.find("No New Uploads Found") == std::string::npos &&
                         summary.find("F.ZIP") != std::string::npos;
    EXPECT_EQ(listed_as_new, c.fresh)
        << c.last_call << " " << c.file.year << "-" << c.file.month << "-" << c.file.day;
  }
}

TEST(LastCallDate, ReadsMonthDayAndWindowedYear) {
  struct Case {
    const char* text;
    int month, day, year;
  } cases[] = {
      {"03-15-91", 3, 15, 1991}, {"12-31-80", 12, 31, 2080}, {"01-01-81", 1, 1, 1981},
      {"01-02-00", 1, 2, 2000},  {"1/2/1999", 1, 0, 1999},  // the 3rd and 6th become "/"
      {"", 0, 0, 2000},
  };
  for (const auto& c : cases) {
    auto d = parse_last_call_date(c.text);
    EXPECT_EQ(d.month, c.month) << c.text;
    EXPECT_EQ(d.day, c.day) << c.text;
    EXPECT_EQ(d.year, c.year) << c.text;
  }
  EXPECT_EQ(parse_last_call_date("03-15-91").key(), 31 * 3 + 15);
}

// The list exists but is empty, which is enough to get the headings; without a list there would be
// none.
TEST_F(NewUploads, HeadingShowsTheWindowedYear) {
  in.last_call_date = "12-31-80";
  write("FLSEARCH.DVN", "");
  run();
  EXPECT_TRUE(screen.starts_with("\r\nSearching for New Uploads Since 12/31/2080 in")) << screen;
  EXPECT_TRUE(summary.starts_with("\r\n\r\nNew Files Uploaded since you logged on 12/31/2080\r\n"));
}

// With seven files the sixth and seventh overwrite slots 0 and 1, and the slots are listed by
// position, hence 6, 7, 3, 4, 5. Three files leave two slots unused, and five just fill the ring.
TEST_F(NewUploads, LatestFilesRingWhenNothingIsNew) {
  struct Case {
    int files;
    std::vector<int> listed;  // file numbers in the order the summary lists them
  } cases[] = {
      {7, {6, 7, 3, 4, 5}},
      {3, {1, 2, 3}},
      {5, {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    // Clears away the files of the case before, so that just this case's files exist.
    fs::remove_all(root_ + "/AREA");
    screen.clear();
    summary.clear();
    write("FLSEARCH.DVN", "C:\\AREA 0 Area");
    std::string catalogue;
    for (int n = 1; n <= c.files; ++n) {
      // The file number is also the size and the day of the month. It must stay a single digit,
      // since the expected lines below are built with fixed blanks and a "0" before the day.
      std::string name = "FILE" + std::to_string(n) + ".ZIP";
      catalogue +=
          name + std::string(13 - name.size(), ' ') + "number " + std::to_string(n) + "\r\n";
      upload("AREA/" + name, static_cast<size_t>(n), {1991, 1, n});
    }
    write("AREA/FILES.BBS", catalogue);
    run();
    std::string expected = kSummaryHead + area_heading("Area") +
                           "      -=> No New Uploads Found <=- Latest Files are:\r\n\r";
    for (int n : c.listed) {
      expected += "FILE" + std::to_string(n) + ".ZIP         " + std::to_string(n) + "  1-0" +
                  std::to_string(n) + "-91 number " + std::to_string(n) + "\r\r\n";
    }
    EXPECT_EQ(summary, expected) << c.files << " files";
    EXPECT_EQ(screen, kScreenHead + "Searching File Area \"Area\"\r\n") << c.files << " files";
  }
}

// The seven-digit size pushes the description one column to the right. Name field, size and date
// take 30 characters, the description 47 and the line feed one: 78 in all, the first length that
// is cut. The 77 characters of text survive and CR LF replaces the line feed.
TEST_F(NewUploads, WideRingLineIsCutTo77AndEnded) {
  write("FLSEARCH.DVN", "C:\\AREA 0 Area");
  std::string description(47, 'd');
  write("AREA/FILES.BBS", "BIG.ZIP      " + description + "\r\n");
  upload("AREA/BIG.ZIP", 1234567, {1990, 1, 1});
  run();
  std::string line = "BIG.ZIP      1234567  1-01-90 " + description;  // 77 of 78 characters
  ASSERT_EQ(line.size(), 77u);
  EXPECT_EQ(summary, kSummaryHead + area_heading("Area") +
                         "      -=> No New Uploads Found <=- Latest Files are:\r\n\r" + line +
                         "\r\r\n");
}

// With nothing new, the summary says so but names no file. Without show mode the screen gets no
// such message.
TEST_F(NewUploads, NewOnlyShowsNoLatestFiles) {
  in.new_only = true;
  write("FLSEARCH.DVN", "C:\\AREA 0 Area");
  write("AREA/FILES.BBS", "OLD.ZIP      x\r\n");
  upload("AREA/OLD.ZIP", 1, {1990, 1, 1});
  run();
  EXPECT_EQ(summary,
            kSummaryHead + area_heading("Area") + "      -=> No New Uploads Found <=-\r\n\r");
  EXPECT_EQ(screen, kScreenHead + "Searching File Area \"Area\"\r\n");

  // The second run checks the screen message of show mode. The summary is not cleared because it
  // is not looked at again.
  in.show_files = true;
  in.ansi = true;
  screen.clear();
  run();
  EXPECT_TRUE(
      screen.ends_with("\x1b[34mSearching File Area \x1b[31m\"Area\"\r\n\x1b[33m"
                       "\x1b[32m  ***None Found***\r\n"))
      << screen;
}

// Each line fails for its own reason: no such file, a leading blank, a line of just 3 bytes, a
// directory, and a name that leads out of the area. A, X and SECRET.TX are dated after the last
// call, so letting one through would show up as a new upload. As no file is found at all, the "No
// New Uploads Found" text is left out too.
TEST_F(NewUploads, CatalogueNamingNoFileGivesTheHeadingOnly) {
  write("FLSEARCH.DVN", "C:\\AREA 0 Area");
  write("AREA/FILES.BBS",
        "GONE.ZIP     not here\r\n"
        " leading blank\r\n"
        "A\r\n"
        "SUBDIR       a directory\r\n"
        "..\\SECRET.TX outside the area\r\n");
  upload("AREA/A", 1, {1991, 6, 1});
  upload("AREA/SUBDIR/X", 1, {1991, 6, 1});
  upload("SECRET.TX", 1, {1991, 6, 1});
  run();
  EXPECT_EQ(summary, kSummaryHead + area_heading("Area"));
  EXPECT_EQ(screen, kScreenHead + "Searching File Area \"Area\"\r\n");
}

// Dots come at the 10th and 20th file found, so 25 files give two; the last five add none.
TEST_F(NewUploads, DotEveryTenFilesFound) {
  write("FLSEARCH.DVN", "C:\\AREA 0 Area");
  std::string catalogue;
  for (int n = 1; n <= 25; ++n) {
    std::string name = "F" + std::to_string(n) + ".ZIP";
    catalogue += name + std::string(13 - name.size(), ' ') + "x\r\n";
    upload("AREA/" + name, 1, {1991, 4, 1});
  }
  write("AREA/FILES.BBS", catalogue);
  run();
  EXPECT_EQ(screen, kScreenHead + "Searching File Area \"Area\"..\r\n");
}

// Both entries lead to the same directory, one with a trailing backslash and one in lower case,
// while the names on disk are lower case and the catalogue's upper case. An area listed twice is
// searched twice, so the file appears under both headings.
TEST_F(NewUploads, DirectoryWithOrWithoutBackslashAndAnyCase) {
  write("FLSEARCH.DVN", "C:\\FILES\\DOS\\ 0 One c:\\files\\dos 0 Two");
  write("files/dos/files.bbs", "PKZ110   EXE Zip\r\n");
  upload("files/dos/pkz110.exe", 10, {1991, 4, 1});
  run();
  std::string listing = "PKZ110.EXE       10  4-01-91 Zip\r\r\n";
  EXPECT_EQ(summary, kSummaryHead + area_heading("One") + listing + area_heading("Two") + listing);
}

TEST_F(NewUploads, LongDescriptionsAreCut) {
  write("FLSEARCH.DVN", "C:\\AREA 0 Area");
  // The variable names give the length of the whole line with its CR LF: 13 + 55 + 2 = 70 and 13 +
  // 46 + 2 = 61. The first is cut to 60 characters plus a line feed, which leaves 47 of the
  // description and drops the CR; the second is just short enough to pass whole, so its own CR
  // remains.
  std::string d70(55, 'a'), d61(46, 'b');
  write("AREA/FILES.BBS", "A.ZIP        " + d70 + "\r\nB.ZIP        " + d61 + "\r\n");
  upload("AREA/A.ZIP", 1, {1991, 4, 1});
  upload("AREA/B.ZIP", 2, {1991, 4, 1});
  run();
  EXPECT_EQ(summary, kSummaryHead + area_heading("Area") + "A.ZIP             1  4-01-91 " +
                         std::string(47, 'a') + "\r\n" + "B.ZIP             2  4-01-91 " + d61 +
                         "\r\r\n");
}

// A level equal to the caller's 50 is enough and 51 is too high. The directory of the equal area
// does not exist, yet the area counts as eligible and gets its heading.
TEST_F(NewUploads, LevelsDecideTheEligibleAreas) {
  write("FLSEARCH.DVN", "C:\\HIGH 51 High C:\\EQUAL 50 Equal");
  run();
  EXPECT_EQ(summary, kSummaryHead + area_heading("Equal"));

  // An empty list and a list with nothing but higher levels must end in the same message.
  for (const char* list : {"", "C:\\HIGH 51 High\r\nC:\\HIGHER 65535 Higher"}) {
    write("FLSEARCH.DVN", list);
    screen.clear();
    summary.clear();
    in.ansi = true;
    run();
    EXPECT_TRUE(screen.ends_with(
        "to view in OMV <=-\r\n\n\x1b[35m\nSorry!  No eligible file area sub-directories were "
        "found.\n\n\r"))
        << list;
    EXPECT_EQ(summary, kSummaryHead +
                           "Sorry!  No eligible file download sub-directories were found.\r\n\r\n")
        << list;
  }
}

TEST_F(NewUploads, FaultyEntriesArePassedOverWithALocalWarning) {
  // The first entry has a word for its level; the second directory is "C:\" plus 64 letters, 67
  // characters against a limit of 66. With both passed over no area is eligible, so the "Sorry!"
  // text follows.
  write("FLSEARCH.DVN", "C:\\AREA ten Area C:\\" + std::string(64, 'D') + " 0 Long");
  run();
  EXPECT_EQ(summary,
            kSummaryHead + "Sorry!  No eligible file download sub-directories were found.\r\n\r\n");
  EXPECT_NE(local.find("\"C:\\AREA ten Area\" passed over: the security level is not a number\r\n"),
            std::string::npos)
      << local;
  EXPECT_NE(local.find("passed over: the directory is longer than 66 characters\r\n"),
            std::string::npos)
      << local;
  // The warnings are for the SysOp, so none may reach the caller's screen.
  EXPECT_EQ(screen.find("passed over"), std::string::npos);
}

TEST_F(NewUploads, AreaListIsFoundHereOrInTheSystemDirectory) {
  run();  // no list anywhere: silent
  EXPECT_EQ(screen, "");
  EXPECT_EQ(summary, "");

  write("RA/FLSEARCH.DVN", "C:\\AREA 0 Area");
  in.system_dir = "C:\\RA\\";
  run();  // not a RemoteAccess system: the system directory is not looked in
  EXPECT_EQ(summary, "");

  in.ra_system = true;
  run();
  EXPECT_EQ(summary, kSummaryHead + area_heading("Area"));

  summary.clear();
  // The list in the RA directory is still there and ra_system is still set, so the result shows
  // which place wins. The lower-case name is found as well.
  write("flsearch.dvn", "C:\\HERE 0 Here");  // the current directory comes first
  run();
  EXPECT_EQ(summary, kSummaryHead + area_heading("Here"));
}

}  // namespace
}  // namespace maildoor::files
