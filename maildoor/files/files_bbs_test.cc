/*
 * Runs catalogue text through the steps of a listing: the reader cuts a file into raw lines, the
 * parser turns a line into name and description, and the formatter lays out the result. The
 * parsing and layout tests work on literal strings and touch no disk. The reader and look-up tests
 * write real files below a temporary root. Expected values are spelled out byte for byte, since
 * padding and line ends are part of the listing.
 */
#include "maildoor/files/files_bbs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/temp_dir.h"

namespace maildoor::files {
namespace {

namespace fs = std::filesystem;

TEST(Catalogue, EightPlusThreeConversion) {
  // The ninth character decides: a blank there becomes the dot, then blanks before it are erased,
  // but none after it. So "README" padded to 12 becomes "README." with three blanks left.
  struct Case {
    const char* field;
    const char* converted;
  } cases[] = {
      {"PKZ110   EXE", "PKZ110.EXE"},   {"A        ZIP", "A.ZIP"}, {"README      ", "README.   "},
      {"AB CD    EXE", "ABCD.EXE"},      // blanks down to the second position go
      {"FOO.ZIP     ", "FOO.ZIP     "},  // a "." already there
      {"LONGNAMEXZIP", "LONGNAMEXZIP"},  // no blank at the ninth position
      {"FOO.ZIP Desc", "FOO.ZIP Desc"}, {"SHORT", "SHORT"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert_name_field(c.field), c.converted) << c.field;
}

TEST(Catalogue, LinesGiveNameAndDescription) {
  // 13 + 55 + 2 bytes make 70, so the line is cut to 60 characters plus a new "\n", leaving 60 -
  // 13 = 47 of the description. The 61-byte line below is the longest that passes uncut, with its
  // "\r\n" intact.
  std::string line70 = "PKZ110   EXE " + std::string(55, 'd') + "\r\n";
  ASSERT_EQ(line70.size(), 70u);
  std::string line61 = "PKZ110   EXE " + std::string(46, 'd') + "\r\n";
  ASSERT_EQ(line61.size(), 61u);
  std::string piece79 = "BIG.ZIP      " + std::string(66, 'x');  // a longer line's first read

  struct Case {
    std::string line;
    const char* name_field;
    const char* file_name;
    std::string description;
  } cases[] = {
      {"PKZ110   EXE A zip program\r\n", "PKZ110.EXE", "PKZ110.EXE", "A zip program\r\n"},
      {line70, "PKZ110.EXE", "PKZ110.EXE", std::string(47, 'd') + "\n"},
      {line61, "PKZ110.EXE", "PKZ110.EXE", std::string(46, 'd') + "\r\n"},
      {piece79, "BIG.ZIP     ", "BIG.ZIP", std::string(47, 'x') + "\n"},
      {"README       Read me\r\n", "README.   ", "README", "Read me\r\n"},
      {"FOO.ZIP Desc ription\r\n", "FOO.ZIP Desc", "FOO.ZIP", "ription\r\n"},
      {"FOO.ZIP\r\n", "FOO.ZIP", "FOO.ZIP", "\r\n"},                      // no description
      {"LAST.ZIP     The end", "LAST.ZIP    ", "LAST.ZIP", "The end\n"},  // no line end
  };
  for (const auto& c : cases) {
    auto e = parse_catalogue_line(c.line);
    ASSERT_TRUE(e) << c.line;
    EXPECT_EQ(e->name_field, c.name_field) << c.line;
    EXPECT_EQ(e->file_name, c.file_name) << c.line;
    EXPECT_EQ(e->description, c.description) << c.line;
  }

  // Each line trips one guard: a leading blank, a length of 3 or less, or a name with a leading
  // dot, a path separator, a drive colon or a wildcard.
  for (const char* passed :
       {" continued description\r\n", "A\r\n", "ABC", "", "\r\n", "..\\SECRET    x\r\n",
        "C:SECRET.TXT x\r\n", "*.*          x\r\n", ".PROFILE     x\r\n", "A/B.ZIP      x\r\n"}) {
    EXPECT_FALSE(parse_catalogue_line(passed)) << passed;
  }
}

TEST(Catalogue, ListingLineLayout) {
  // A DOS date packs years since 1980, month and day, so 11, 3 and 5 print as " 3-05-91".
  uint16_t march_5_1991 = (11 << 9) | (3 << 5) | 5;
  EXPECT_EQ(listing_line("PKZ110.EXE", 123456, march_5_1991, "Zip\r\n"),
            "PKZ110.EXE   123456  3-05-91 Zip\r\n");
  uint16_t dec_31_2000 = (20 << 9) | (12 << 5) | 31;
  EXPECT_EQ(listing_line("A-NAME-LONGER-THAN-12", 7, dec_31_2000, "x\n"),
            "A-NAME-LONGE      7 12-31-00 x\n");
  // Six digits is a minimum width: a longer size pushes the date right and loses no digits.
  EXPECT_EQ(listing_line("BIG.ZIP", 12345678, dec_31_2000, "y\n"),
            "BIG.ZIP      12345678 12-31-00 y\n");
}

class TempTree : public ::testing::Test {
 protected:
  platform::testing::TempDir dir_;
  // Must stay below dir_, since members are initialised in declaration order.
  std::string root_ = dir_.path();
};

TEST_F(TempTree, ReaderTakesLinesOfAtMost79Bytes) {
  std::string text = "ONE\r\n" + std::string(100, 'L') + "\r\nTWO\nTAIL";
  // The unended tail runs past byte 4096, so one 79-byte piece spans two buffer fills; the joined
  // text shows that no byte is lost or doubled there.
  text += std::string(5000, 'z');  // across the read buffer
  std::ofstream(root_ + "/FILES.BBS", std::ios::binary) << text;
  auto file = platform::File::open_read(root_ + "/FILES.BBS");
  ASSERT_TRUE(file);
  CatalogueReader reader(std::move(*file));
  std::string joined;
  std::vector<size_t> sizes;
  while (auto line = reader.next()) {
    joined += *line;
    sizes.push_back(line->size());
  }
  EXPECT_EQ(joined, text);
  ASSERT_GE(sizes.size(), 5u);
  EXPECT_EQ(sizes[0], 5u);
  EXPECT_EQ(sizes[1], 79u);
  EXPECT_EQ(sizes[2], 23u);  // the rest of the long line with its line end
  EXPECT_EQ(sizes[3], 4u);
  for (size_t s : sizes) EXPECT_LE(s, 79u);
}

TEST_F(TempTree, LookUpFindsOrdinaryFilesWithoutRegardToCase) {
  fs::create_directories(root_ + "/files/dos/SUBDIR.ZIP");
  std::ofstream(root_ + "/files/dos/pkz110.exe", std::ios::binary) << "12345";
  std::tm tm{};
  tm.tm_year = 91;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 12;
  // Lets mktime work out whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root_ + "/files/dos/pkz110.exe").c_str(), times, 0), 0);

  // Only drive C is mapped, which is why the E: path below finds nothing.
  platform::DosPaths paths({{'C', root_}}, root_);
  auto hit = look_up_file(paths, "C:\\FILES\\DOS\\PKZ110.EXE");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->size, 5u);
  EXPECT_EQ(hit->dos_date, (11 << 9) | (3 << 5) | 5);
  EXPECT_FALSE(look_up_file(paths, "C:\\FILES\\DOS\\SUBDIR.ZIP"));
  EXPECT_FALSE(look_up_file(paths, "C:\\FILES\\DOS\\NONE.ZIP"));
  EXPECT_FALSE(look_up_file(paths, "E:\\FILES\\DOS\\PKZ110.EXE"));
}

}  // namespace
}  // namespace maildoor::files
