// The names of packing, and which upload file names the transfer program may be given.
#include "maildoor/bundle/packing.h"

#include <gtest/gtest.h>

namespace maildoor::bundle {
namespace {

// The OutPath cases with and without a trailing backslash must give the same path. Node 10 has the
// character 'A', which shows that the character, not the number, goes into the eighth place.
TEST(PackingNames, ArchiveBaseAndMailbagFollowTheNodeAndOutPath) {
  EXPECT_EQ(archive_base("", '1'), "BAT1MAIL");
  EXPECT_EQ(archive_base("C:\\OUT", '3'), "C:\\OUT\\BAT3MAIL");
  EXPECT_EQ(archive_base("C:\\OUT\\", '3'), "C:\\OUT\\BAT3MAIL");
  EXPECT_EQ(mailbag_name("", '1', 1), "UNKNOWN1");
  EXPECT_EQ(mailbag_name("", '2', 2), "UNKNOWN2");
  EXPECT_EQ(mailbag_name("MYBBS__1", '1', 1), "MYBBS__1");
  EXPECT_EQ(mailbag_name("MYBBS__1", 'A', 10), "MYBBS__A");
}

// Accepted rows reach the limits of 8 and 3 characters, an empty extension after a dot, and bytes
// above 127. Refused rows go one past each limit or bring in a drive, directory, wildcard, space
// or leading "-".
TEST(PackingNames, OnlyPlainDosFileNamesAreTakenForAnUpload) {
  struct Case {
    const char* name;
    bool plain;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"REPLY.ZXR", true},   {"r", true},          {"12345678.123", true},
           {"A_B-C~1.$$$", true}, {"NOEXT.", true},     {"\x82T\x90.TXT", true},
           {"", false},           {".ZXR", false},      {"..", false},
           {"-R", false},         {"-rz.zxr", false},   {"123456789.ZXR", false},
           {"REPLY.ZXRR", false}, {"A.B.C", false},     {"C:REPLY", false},
           {"..\\EVIL", false},   {"DIR/REPLY", false}, {"\\REPLY", false},
           {"RE PLY", false},     {"RE*.ZXR", false},   {"RE?.ZXR", false},
           {"A\"B", false},       {"A;B", false},       {"A|B", false},
       }) {
    // Printing the name identifies the failing row, since all rows share this line.
    EXPECT_EQ(plain_dos_file_name(c.name), c.plain) << c.name;
  }
}

}  // namespace
}  // namespace maildoor::bundle
