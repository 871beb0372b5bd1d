/*
 * Runs the caller-record functions against real files in a temporary tree and checks the results
 * byte by byte. A fixture maps C: to that tree, makes one node directory the current directory and
 * writes EXITINFO.BBS and USERS.BBS in the older or the 2.50 layout. Each test then damages, moves
 * or removes files, calls the function and compares the returned value, the error or the changed
 * bytes. Offsets are written as plain numbers, so a change in a record layout shows up here. The
 * timestamp tests need no files.
 */
#include "maildoor/bbsdata/caller_records.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "formats/bbs_users.h"
#include "formats/ra250.h"
#include "maildoor/bbsdata/test_support.h"
#include "platform/testing/case_names.h"

namespace maildoor::bbsdata {
namespace {

using testing::RecordingOutput;
using testing::TempTree;

// Members are built in order: `paths` takes its directories from `tree`, so `tree` must stay
// declared first. `call` keeps a pointer to `paths`, so a copied or moved fixture would still
// point into the old object.
struct Callers {
  TempTree tree;
  platform::DosPaths paths{{{'C', tree.path("c")}}, tree.path("c/node1")};
  BbsAccess call;
  BbsSystem sys;
  RecordingOutput out;
  Callers() {
    tree.mkdir("c/node1");
    call.paths = &paths;
  }
  void exit_info(uint16_t record_number, const std::string& date = "03-05-90") const {
    formats::ExitInfo e;
    e.user_record_number = record_number;
    e.user.last_call_date = date;
    tree.write("c/node1/EXITINFO.BBS", formats::encode(e));
  }
  // A USERS.BBS of `count` records; record n has high message read 100 + n and flags n, 0, 0, 1.
  void users(const std::string& rel, size_t count) const {
    std::vector<std::byte> data;
    for (size_t n = 0; n < count; ++n) {
      formats::BbsUserRecord r;
      // Every record gets its own value, so a read or write at the wrong index shows: record 2 has
      // 102, record 1 has 101.
      r.high_read = static_cast<uint16_t>(100 + n);
      r.flags = {static_cast<uint8_t>(n), 0, 0, 1};
      auto b = formats::encode(r);
      // Records follow each other without padding or a header, so record n starts at n times the
      // record size; for n = 1 in the older layout that is byte 158.
      data.insert(data.end(), b.begin(), b.end());
    }
    tree.write(rel, data);
  }
  // The same under the 2.50 generation: exitinfo.bbs in the node and 1016-byte user records.
  void ra250(uint16_t record_number, size_t count) {
    // The generation is held in both the call and the system data, and the two must agree for the
    // functions under test.
    call.generation = sys.generation = Generation::ra250;
    call.exit_info_path = "exitinfo.bbs";
    formats::Ra250ExitInfo e;
    e.user_record_number = static_cast<int16_t>(record_number);
    e.user.last_call_date = "11-30-26";
    tree.write("c/node1/exitinfo.bbs", formats::encode(e));
    std::vector<std::byte> data;
    for (size_t n = 0; n < count; ++n) {
      formats::Ra250UserRecord r;
      // Starts above 65535 on purpose, so that code treating the field as 16 bits wide gives a
      // wrong answer.
      r.high_read = static_cast<uint32_t>(70000 + n);
      r.flags = {static_cast<uint8_t>(n), 0, 0, 2};
      auto b = formats::encode(r);
      data.insert(data.end(), b.begin(), b.end());
    }
    tree.write("c/node1/USERS.BBS", data);
  }
  // `off` counts from the start of the file, not of a record: the older high message read of
  // record 1 is at 158 + 130 = 288.
  uint16_t word_at(const std::string& rel, size_t off) const {
    auto d = tree.read(rel);
    return formats::get_u16(d, off);
  }
};

// Fatal's equality compares every field, so comparing with this constant also requires an empty
// log line and an empty diagnostic.
const Fatal kNoExitInfo{
    Ending::ExitInfoLocked,
    "\r\nE r r o r  9 8 - Unable to open 'ExitInfo.BBS' with Read/Write Access!\r\n\n", true};
const Fatal kNoUsers{Ending::NoUsersFile,
                     "\r\n**ERROR 18** Unable to Open USERS.BBS - Program Terminated\r\n", true};

TEST(ExitInfo, RecordNumberAndLastCallDate) {
  Callers c;
  c.exit_info(7, "12-31-99");
  auto e = read_exit_info(c.call);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->user_record_number, 7);
  EXPECT_EQ(e->last_call_date, "12-31-99");
  std::filesystem::remove(c.tree.path("c/node1/EXITINFO.BBS"));
  EXPECT_EQ(read_exit_info(c.call).error(), kNoExitInfo);
}

TEST(ExitInfo, ACutFileEndsTheDoorInsteadOfMakingTheCallerTheSysOp) {
  const Fatal short_file{
      Ending::ExitInfoLocked,
      "\r\nE r r o r  9 8 - 'ExitInfo.BBS' is too short (453 bytes needed)!\r\n\n", true};
  Callers c;
  c.exit_info(7);
  auto whole = c.tree.read("c/node1/EXITINFO.BBS");
  // Cut before the record number (it would read as 0), inside it, and one byte short.
  for (size_t len : {size_t{0}, size_t{1}, size_t{445}, size_t{446}, size_t{452}}) {
    // Each length is cut from the untouched copy, so the cuts do not build on one another. The
    // record number lies in bytes 445 and 446, hence the lengths 445 and 446.
    c.tree.write("c/node1/EXITINFO.BBS",
                 std::vector<std::byte>(whole.begin(), whole.begin() + len));
    auto e = read_exit_info(c.call);
    ASSERT_FALSE(e) << len;
    EXPECT_EQ(e.error(), short_file) << len;
  }
  // A longer file, as the BBS writes it, is read as far as the door needs.
  whole.resize(whole.size() + 1000, std::byte{0x55});
  c.tree.write("c/node1/EXITINFO.BBS", whole);
  ASSERT_TRUE(read_exit_info(c.call));
  EXPECT_EQ(read_exit_info(c.call)->user_record_number, 7);
}

TEST(CallerRecord, LastReadIsTheSmallerAndFlagsComeAlong) {
  Callers c;
  c.users("c/node1/USERS.BBS", 3);
  // The record holds 102 and the base's high number is 500, so 102 is returned.
  auto r = read_caller_record(c.call, c.sys, 2, 500);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->last_read, 102);
  EXPECT_EQ(r->flags, (std::array<uint8_t, 4>{2, 0, 0, 1}));
  // Messages deleted since: the base's high number is lower.
  EXPECT_EQ(read_caller_record(c.call, c.sys, 2, 50)->last_read, 50);
  // A record beyond the end reads as zeros.
  auto beyond = read_caller_record(c.call, c.sys, 9, 500);
  EXPECT_EQ(beyond->last_read, 0);
  EXPECT_EQ(beyond->flags, (std::array<uint8_t, 4>{}));
}

TEST(CallerRecord, SearchOrderAndMissingFile) {
  Callers c;
  c.sys.ra.system_dir = "C:\\RA\\";
  c.sys.ra.msgbase_dir = "C:\\MSG\\";
  c.users("c/msg/USERS.BBS", 2);
  EXPECT_EQ(read_caller_record(c.call, c.sys, 1, 900).error(), kNoUsers);  // only the current dir
  c.call.ra_system = true;
  c.sys.ra_system = true;
  EXPECT_EQ(read_caller_record(c.call, c.sys, 1, 900)->last_read, 101);
  c.users("c/ra/USERS.BBS", 1);  // the system directory comes before the message base
  // The system directory's file holds only record 0, so record 1 reads as zero. A result of 101
  // would mean the message base's copy was still used.
  EXPECT_EQ(read_caller_record(c.call, c.sys, 1, 900)->last_read, 0);
}

// One case of when LASTREAD.BBS is kept: a RemoteAccess system writes it even with a config byte
// of 0, while the other kind writes it only when the byte is set.
struct LastReadRule {
  bool ra;
  uint8_t config_byte;
  bool written;
};

class LastReadUpdate : public ::testing::TestWithParam<LastReadRule> {};

TEST_P(LastReadUpdate, AllThreeFilesInOrder) {
  Callers c;
  c.call.ra_system = c.sys.ra_system = GetParam().ra;
  c.sys.bbs.lastread_in_use = GetParam().config_byte;
  // There is no trailing backslash here, unlike in the search-order test, so the directory must
  // work in both forms.
  c.sys.ra.msgbase_dir = "C:\\MSG";
  c.exit_info(1);
  c.users("c/node1/USERS.BBS", 3);
  std::vector<std::byte> lastread(3 * formats::kLastReadSize, std::byte{0x11});
  c.tree.write(GetParam().ra ? "c/msg/LASTREAD.BBS" : "c/node1/LASTREAD.BBS", lastread);
  // Taken before the update, so that every byte outside the pointer can be compared afterwards.
  auto before = c.tree.read("c/node1/USERS.BBS");

  ASSERT_TRUE(update_last_read(c.call, c.sys, 1, 0x1234, c.out));
  EXPECT_EQ(c.word_at("c/node1/EXITINFO.BBS", 371), 0x1234);
  EXPECT_EQ(c.word_at("c/node1/EXITINFO.BBS", 447), 0x1234);
  auto users = c.tree.read("c/node1/USERS.BBS");
  for (size_t i = 0; i < users.size(); ++i) {
    // Skips only the two bytes of record 1's pointer, 288 and 289; records 0 and 2 and the rest of
    // record 1 must be unchanged.
    if (i == 158 + 130 || i == 158 + 131) continue;
    EXPECT_EQ(users[i], before[i]) << i;
  }
  EXPECT_EQ(formats::get_u16(users, 158 + 130), 0x1234);
  auto lr = c.tree.read(GetParam().ra ? "c/msg/LASTREAD.BBS" : "c/node1/LASTREAD.BBS");
  ASSERT_EQ(lr.size(), 1200u);
  for (size_t i = 0; i < lr.size(); ++i) {
    // A LASTREAD.BBS record is 400 bytes, one 16-bit word for each of 200 boards, so record 1
    // covers bytes 400 to 799. All its words get the new value, low byte first: 0x34 at even
    // offsets, 0x12 at odd ones.
    bool mine = i >= 400 && i < 800;
    uint8_t expect = mine && GetParam().written ? (i % 2 == 0 ? 0x34 : 0x12) : 0x11;
    EXPECT_EQ(std::to_integer<uint8_t>(lr[i]), expect) << i;
  }
  EXPECT_EQ(c.out.stream, "");
}

INSTANTIATE_TEST_SUITE_P(Systems, LastReadUpdate,
                         ::testing::Values(LastReadRule{true, 0, true},
                                           LastReadRule{false, 1, true},
                                           LastReadRule{false, 0, false}),
                         platform::testing::named_by([](const LastReadRule& c) {
                           return std::string(c.ra ? "ra" : "quick") + "_config_" +
                                  std::to_string(c.config_byte) +
                                  (c.written ? "_written" : "_kept");
                         }));

// Record 0 is a real record, not a sign for "no user". Its last word, at 398, is set, while the
// word at 400 belongs to record 1 and stays 0.
TEST(LastReadUpdate, SysOpRecordZero) {
  Callers c;
  c.sys.bbs.lastread_in_use = 1;
  c.exit_info(0);
  c.users("c/node1/USERS.BBS", 2);
  c.tree.write("c/node1/LASTREAD.BBS", std::vector<std::byte>(800));
  ASSERT_TRUE(update_last_read(c.call, c.sys, 0, 9, c.out));
  EXPECT_EQ(c.word_at("c/node1/USERS.BBS", 130), 9);
  EXPECT_EQ(c.word_at("c/node1/USERS.BBS", 158 + 130), 101);
  EXPECT_EQ(c.word_at("c/node1/LASTREAD.BBS", 398), 9);
  EXPECT_EQ(c.word_at("c/node1/LASTREAD.BBS", 400), 0);
}

TEST(LastReadUpdate, MissingLastReadIsReportedAndPassedOver) {
  Callers c;
  c.sys.bbs.lastread_in_use = 1;
  c.exit_info(1);
  c.users("c/node1/USERS.BBS", 2);
  // The update still succeeds, because the other two files are written before LASTREAD.BBS is
  // tried.
  ASSERT_TRUE(update_last_read(c.call, c.sys, 1, 77, c.out));
  EXPECT_EQ(c.out.stream, "\r\n**ERROR 9** Unable to Update LASTREAD.BBS\r\n");
  EXPECT_EQ(c.word_at("c/node1/USERS.BBS", 158 + 130), 77);
}

TEST(LastReadUpdate, FailuresInOrder) {
  Callers c;
  c.users("c/node1/USERS.BBS", 2);
  EXPECT_EQ(update_last_read(c.call, c.sys, 1, 5, c.out).error(), kNoExitInfo);
  // EXITINFO.BBS comes first, so its failure leaves USERS.BBS with the old 101.
  EXPECT_EQ(c.word_at("c/node1/USERS.BBS", 158 + 130), 101);
  c.exit_info(1);
  std::filesystem::remove(c.tree.path("c/node1/USERS.BBS"));
  EXPECT_EQ(update_last_read(c.call, c.sys, 1, 5, c.out).error(), kNoUsers);
  // Nothing is rolled back: a later failure leaves the earlier file with the new pointer.
  EXPECT_EQ(c.word_at("c/node1/EXITINFO.BBS", 371), 5);  // already written
}

TEST(LastReadUpdate, RecordOutsideUsersBbsIsNotWritten) {
  Callers c;
  c.exit_info(4);
  c.users("c/node1/USERS.BBS", 2);
  ASSERT_TRUE(update_last_read(c.call, c.sys, 4, 5, c.out));
  // Two records of 158 bytes make 316. Writing record 4's pointer at 4 * 158 + 130 = 762 would
  // have made the file longer.
  EXPECT_EQ(c.tree.read("c/node1/USERS.BBS").size(), 316u);
}

TEST(LastReadUpdate, LastReadBbsIsNotGrownForARecordThatDoesNotExist) {
  for (bool newer : {false, true}) {
    SCOPED_TRACE(newer ? "2.50" : "older");
    Callers c;
    c.sys.bbs.lastread_in_use = 1;
    if (newer) {
      c.ra250(6, 2);
    } else {
      c.exit_info(6);
      c.users("c/node1/USERS.BBS", 2);
    }
    c.tree.write("c/node1/LASTREAD.BBS", std::vector<std::byte>(800, std::byte{0x11}));
    // Up to the largest record number the exit information can name.
    for (uint16_t record : {uint16_t{6}, uint16_t{65535}}) {
      // Record 65535 would start at 65535 * 400, so writing it would grow an 800-byte file to
      // about 26 MB.
      ASSERT_TRUE(update_last_read(c.call, c.sys, record, 5, c.out));
      EXPECT_EQ(c.tree.read("c/node1/LASTREAD.BBS"), std::vector<std::byte>(800, std::byte{0x11}));
    }
    EXPECT_EQ(c.out.stream, "");
  }
}

TEST(Ra250Records, CallerAndPointersAtTheNewerOffsets) {
  Callers c;
  c.sys.bbs.lastread_in_use = 1;
  c.ra250(1, 3);
  c.tree.write("c/node1/LASTREAD.BBS", std::vector<std::byte>(1200));
  auto e = read_exit_info(c.call);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->user_record_number, 1);
  EXPECT_EQ(e->last_call_date, "11-30-26");
  // The smaller value must be chosen before narrowing: 70001 cut to 16 bits is 4465, which would
  // wrongly win over 65000.
  auto r = read_caller_record(c.call, c.sys, 1, 65000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->last_read, 65000);  // the base's high number is smaller than the 32-bit 70001
  EXPECT_EQ(r->flags, (std::array<uint8_t, 4>{1, 0, 0, 2}));
  EXPECT_EQ(read_caller_record(c.call, c.sys, 2, 20)->last_read, 20);

  const auto exit_before = c.tree.read("c/node1/exitinfo.bbs");
  const auto users_before = c.tree.read("c/node1/USERS.BBS");
  ASSERT_TRUE(update_last_read(c.call, c.sys, 1, 0x1234, c.out));
  auto exit_after = c.tree.read("c/node1/exitinfo.bbs");
  // The user record's copy of the pointer is 32 bits wide here, but the separate one at 1301 is
  // still 16 bits.
  EXPECT_EQ(formats::get_u32(exit_after, 693), 0x1234u);
  EXPECT_EQ(formats::get_u16(exit_after, 1301), 0x1234);
  auto users_after = c.tree.read("c/node1/USERS.BBS");
  EXPECT_EQ(formats::get_u32(users_after, 1016 + 452), 0x1234u);
  // The expected file is the old one with only the pointer bytes taken from the new one, so
  // equality proves that no other byte changed.
  auto expect_exit = exit_before;
  std::copy_n(exit_after.begin() + 693, 4, expect_exit.begin() + 693);
  std::copy_n(exit_after.begin() + 1301, 2, expect_exit.begin() + 1301);
  EXPECT_EQ(exit_after, expect_exit);
  auto expect_users = users_before;
  std::copy_n(users_after.begin() + 1016 + 452, 4, expect_users.begin() + 1016 + 452);
  EXPECT_EQ(users_after, expect_users);
  EXPECT_EQ(c.word_at("c/node1/LASTREAD.BBS", 400 + 2 * 199), 0x1234);
}

TEST(Ra250Records, ExitInformationInTheSystemDirectoryWithoutMultiLine) {
  Callers c;
  c.ra250(2, 3);
  c.call.exit_info_path = "C:\\RA\\EXITINFO.BBS";
  EXPECT_EQ(read_exit_info(c.call).error().code(), 98);  // not taken from the node
  // The setting names the file in capitals and the tree holds it in small letters, so the lookup
  // must ignore case.
  c.tree.write("c/ra/exitinfo.bbs", c.tree.read("c/node1/exitinfo.bbs"));
  std::filesystem::remove(c.tree.path("c/node1/exitinfo.bbs"));
  EXPECT_EQ(read_exit_info(c.call)->user_record_number, 2);
}

TEST(Ra250Records, FilesOfTheOtherGenerationAreRefused) {
  Callers c;
  c.exit_info(1);
  // 3048 bytes is three 2.50 records but no whole number of 158-byte ones.
  c.tree.write("c/node1/USERS.BBS", std::vector<std::byte>(1016 * 3));
  EXPECT_EQ(check_users_layout(c.call, c.sys).error().code(), 18);
  // A size that is a multiple of both record sizes cannot tell the layouts apart, so the
  // configured generation decides.
  c.tree.write("c/node1/USERS.BBS", std::vector<std::byte>(158 * 1016));  // fits both: older
  EXPECT_TRUE(check_users_layout(c.call, c.sys));
  // Long enough for the older layout, which accepts longer files, so this size has to be
  // recognised as the 2.50 one and refused.
  c.tree.write("c/node1/EXITINFO.BBS", std::vector<std::byte>(2363));
  auto mixed = read_exit_info(c.call);
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().code(), 98);
  EXPECT_EQ(mixed.error().log_line,
            "DVN ***ERROR*** EXITINFO.BBS has the 2.50 layout, the configuration not");

  c.ra250(1, 2);
  EXPECT_TRUE(check_users_layout(c.call, c.sys));
  c.tree.write("c/node1/USERS.BBS", std::vector<std::byte>(158 * 3));
  EXPECT_EQ(check_users_layout(c.call, c.sys).error().code(), 18);
  // The 2.50 file must have its exact size: one byte less or more than 2363 is refused, as is the
  // older minimum of 453.
  for (size_t size : {size_t{453}, size_t{2362}, size_t{2364}}) {
    c.tree.write("c/node1/exitinfo.bbs", std::vector<std::byte>(size));
    EXPECT_EQ(read_exit_info(c.call).error().code(), 98) << size;
  }
}

TEST(Timestamp, PaddingAndMonths) {
  std::tm t{};
  t.tm_mday = 5;
  t.tm_mon = 2;
  t.tm_year = 90;
  t.tm_hour = 4;
  t.tm_min = 7;
  t.tm_sec = 9;
  EXPECT_EQ(timestamp_text(t), " 5 Mar 90   4:07:09");
  t.tm_mday = 25;
  t.tm_mon = 11;
  // tm_year counts from 1900, so 126 is 2026 and prints as its last two digits, 26.
  t.tm_year = 126;
  t.tm_hour = 23;
  EXPECT_EQ(timestamp_text(t), "25 Dec 26  23:07:09");
  // Months run from 0 to 11; 12 gives the placeholder text instead of reading past the month
  // names.
  t.tm_mon = 12;
  EXPECT_EQ(timestamp_text(t), "25 ?!? 26  23:07:09");
}

TEST(Timestamp, LineWithAndWithoutColour) {
  std::tm t{};
  t.tm_mday = 1;
  t.tm_mon = 0;
  t.tm_year = 101;
  // Separate recorders keep the two outputs apart. The coloured line has the same text, with codes
  // before it, before the time and after the line end.
  RecordingOutput plain, colour;
  show_timestamp(t, false, plain);
  show_timestamp(t, true, colour);
  EXPECT_EQ(plain.stream, "Any new mail you read will be timestamped   1 Jan 01   0:00:00\r\n");
  EXPECT_EQ(colour.stream,
            "[37]Any new mail you read will be timestamped  [34] 1 Jan 01   0:00:00\r\n[33]");
}

}  // namespace
}  // namespace maildoor::bbsdata
