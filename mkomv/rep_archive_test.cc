/*
 * Checks with fixed inputs that an archive's kind comes from its first bytes and that member names
 * are picked out of a packer's printed listing, so the tests need neither an archive on disk nor a
 * packer program.
 */
#include "mkomv/rep_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mkomv {
namespace {

std::vector<std::byte> bytes(std::string_view s) {
  auto b = std::as_bytes(std::span(s.data(), s.size()));
  return {b.begin(), b.end()};
}

TEST(ArchiveKind, ToldByContentNotName) {
  // The heads are built with explicit lengths because several hold a NUL, at which a plain literal
  // would end: the "-lh5-" head would shrink to its first byte.
  struct Case {
    std::string head;
    ArchiveKind kind;
  } cases[] = {
      {std::string("PK\3\4rest", 8), ArchiveKind::zip},
      {std::string("PK\5\6", 4), ArchiveKind::zip},
      {std::string("\x1a\x08name", 6), ArchiveKind::arc},
      {std::string("\x22\x00-lh5-", 7), ArchiveKind::lha},
      {std::string("\x22\x00-lz4-", 7), ArchiveKind::lha},
      {std::string("\x1a\x00", 2), ArchiveKind::unknown},  // an ARC end marker alone
      {"BBSID   ", ArchiveKind::unknown},
      {"", ArchiveKind::unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(archive_kind(bytes(c.head)), c.kind) << c.head;
}

TEST(ListedMembers, EachProgramsListing) {
  // Bare names, one to a line, are taken whole with their directory.
  EXPECT_EQ(listed_members(ArchiveKind::zip, "BBSID.MSG\nsub/X\n"),
            (std::vector<std::string>{"BBSID.MSG", "sub/X"}));
  // Only the rows between the two rules of "=" count, so neither the titles nor the "Total" row
  // becomes a member.
  EXPECT_EQ(listed_members(ArchiveKind::arc,
                           "Name          Length    Date     \n"
                           "============  ========  =========\n"
                           "BBSID.MSG           12   4 Jan 27\n"
                           "OTHER.TXT            2   4 Jan 27\n"
                           "        ====  ========\n"
                           "Total      2        14\n"),
            (std::vector<std::string>{"BBSID.MSG", "OTHER.TXT"}));
  // The name is whatever follows the stamp, blanks included: "sub/a b" stays one member, and the
  // stamp may show a time or a year.
  EXPECT_EQ(
      listed_members(ArchiveKind::lha,
                     " PERMSSN    UID  GID      SIZE  RATIO     STAMP           NAME\n"
                     "---------- ----------- ------- ------ ------------ --------------------\n"
                     "[generic]                   12 100.0% Jan  4 22:32 bbsid.msg\n"
                     "[generic]                 1221  37.1% May 20  2026 sub/a b\n"
                     "---------- ----------- ------- ------ ------------ --------------------\n"
                     " Total         2 files    1233  37.7% Jan  4 22:35\n"),
      (std::vector<std::string>{"bbsid.msg", "sub/a b"}));
}

}  // namespace
}  // namespace mkomv
