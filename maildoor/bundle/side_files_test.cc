/*
 * Checks the side files at two levels. The builder tests call the pure functions and compare bytes
 * at fixed offsets, mostly through tables of cases with hand-computed sums. The last tests run
 * write_side_files on a SideBench, which holds a real BundleWriter over in-memory sinks and files,
 * and look at the text sent, the files created and whether the index was closed. user_call
 * supplies the address values on which the expected identity checks rest.
 */
#include "maildoor/bundle/side_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace maildoor::bundle {
namespace {

using namespace std::literals;

// Reads a little-endian word. The casts to uint8_t keep a byte such as 0xBF from being
// sign-extended where char is signed, which would spoil the high bits of the result.
unsigned u16_at(std::string_view b, size_t off) {
  return static_cast<uint8_t>(b[off]) | (static_cast<uint8_t>(b[off + 1]) << 8);
}

// The address values add up to 30044, a number the expected sums below use directly, so changing
// one of them here means changing those sums too.
SideFileCall user_call(std::string name) {
  SideFileCall c;
  c.caller_name = std::move(name);
  c.point_net = 30027;
  c.bbs_zone = 2;
  c.bbs_net = 5;
  c.bbs_node = 7;
  c.point = 3;
  return c;
}

TEST(AreasFile, WithoutTaggedAreasIs201EmptyEntries) {
  std::vector<SideArea> areas(kSideAreaCount);
  areas[3].name = "Has a name only";
  std::string text = areas_text(areas);
  // 201 entries of two bars each make 402 characters. Area 3 has a name but no tag, so its name
  // must not show up.
  EXPECT_EQ(text.size(), 402u);
  EXPECT_EQ(text.find_first_not_of('|'), std::string::npos);
}

TEST(AreasFile, NamesAndCapitalTags) {
  std::vector<SideArea> areas(kSideAreaCount);
  areas[1] = {.name = "Local Chat", .tag = "local_Chat"};
  areas[2] = {.name = "Blank first", .tag = " LEADING"};
  areas[200] = {.name = "Last", .tag = "LAST"};
  capitalise_tags(areas);
  EXPECT_EQ(areas[1].tag, "LOCAL_CHAT");
  std::string text = areas_text(areas);
  // The leading bars are area 0, and the 198 pairs are areas 2 to 199. Area 2 is among them
  // because its tag begins with a blank. Area 200 shows that the last index is included.
  EXPECT_EQ(text, "||Local Chat|LOCAL_CHAT|" + std::string(2 * 198, '|') + "Last|LAST|");
}

TEST(UserFile, LayoutFieldByField) {
  SideFileCall c = user_call("AB");
  c.flavour = Flavour::Morvane;
  auto bytes = user_file(c, 0);
  std::string b = bytes_text(bytes);
  ASSERT_EQ(b.size(), kUserFileSize);
  EXPECT_EQ(b.substr(0, 25), "AB" + std::string(23, ' '));
  // user_file stores the origin value as given and adds no mask; the mask is already part of what
  // origin_check returns.
  EXPECT_EQ(u16_at(b, 25), 0u);
  EXPECT_EQ(b.substr(27, 4), "REAC");
  // 30027 + 2 + 5 + 7 + 3 = 30044; 'A' + 'B' + 23 blanks = 867; 30911 = 0x78BF, and the
  // readers' mask sets bit 15.
  EXPECT_EQ(u16_at(b, 31), 0xF8BFu);
  EXPECT_EQ(u16_at(b, 33), 30027u);
  EXPECT_EQ(u16_at(b, 35), 2u);
  EXPECT_EQ(u16_at(b, 37), 5u);
  EXPECT_EQ(u16_at(b, 39), 7u);
  EXPECT_EQ(u16_at(b, 41), 3u);
}

TEST(UserFile, NameFieldAndIdentityCheck) {
  struct Case {
    std::string name;
    std::string field;
    unsigned sum;  // of the address values (30044) and the 25 field bytes, before the mask
  };
  // The last name needs the `s` suffix: without it the string would end at the NUL and the cut
  // made by user_name_field would go untested.
  std::vector<Case> cases = {
      // Cut to 25; the check covers exactly the field ('A'..'Y' sum to 1925).
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "ABCDEFGHIJKLMNOPQRSTUVWXY", 30044 + 1925},
      // A byte above 127 counts as negative: 0x82 is -126.
      {"A\x82", "A\x82" + std::string(23, ' '), 30044 + 65 - 126 + 23 * 32},
      {"AB\0CD"s, "AB" + std::string(23, ' '), 30044 + 867},
  };
  for (const Case& c : cases) {
    SideFileCall call = user_call(c.name);
    std::string b = bytes_text(user_file(call, 0));
    EXPECT_EQ(b.substr(0, 25), c.field);
    // The sums here stay below 0x8000, so the mask visibly changes each of them, as 31969 becomes
    // 64737.
    EXPECT_EQ(u16_at(b, 31), (c.sum & 0xFFFF) | kCheckMask);
  }
}

TEST(UserFile, BbsTypeByFlavour) {
  std::vector<std::pair<Flavour, std::string>> cases = {
      {Flavour::Kelvane, "SBBS"}, {Flavour::Morvane, "REAC"}, {Flavour::Dunvane, "QWIK"}};
  for (auto& [f, code] : cases) {
    SideFileCall c = user_call("X");
    c.flavour = f;
    EXPECT_EQ(bytes_text(user_file(c, 0)).substr(27, 4), code);
  }
}

TEST(UserFile, OriginCheckOfTheFirstLine) {
  struct Case {
    std::string file;
    unsigned sum;
  };
  // The expected sums are before the mask. "Hello" gives 500 + 10 = 510, with the carriage return
  // not counted, because text mode has removed it. An empty file sums to 0 but still yields
  // 0x8000, which keeps it apart from an absent file.
  std::vector<Case> cases = {
      {"Hello\r\nSecond line", 72 + 101 + 108 + 108 + 111 + 10},  // the line feed counts
      {std::string(60, 'A') + "\r\n", 54 * 65},                   // 54 characters, no line feed
      {std::string(53, 'A') + "\r\n", 53 * 65 + 10},
      {"No line end", 78 + 111 + 32 + 108 + 105 + 110 + 101 + 32 + 101 + 110 + 100},
      {"\xFF\n", 9},
      {"\x80", 0xFF80},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(origin_check(c.file), c.sum | kCheckMask) << c.file;
}

TEST(AccessFile, AccessByte) {
  struct Case {
    int n;
    uint8_t kind;
    uint16_t read_level;
    bool selected;
    bool sysop;
    int16_t netmail;
    uint8_t want;
  };
  // No area from 1 to 200 has this number, so a case with it has no NetMail area.
  const int16_t none = 32767;
  std::vector<Case> cases = {
      {1, 0, 0, false, false, none, 0x03},
      {1, 1, 0, false, false, none, 0x01},
      {1, 2, 0, false, false, none, 0x02},
      {1, 3, 0, true, false, none, 0x00},  // kind 3 is closed to an ordinary caller,
      {1, 3, 0, true, false, 1, 0x00},     // also as the NetMail area
      {1, 3, 10, true, true, 1, 0x11},     // the SysOp keeps it when selected and allowed,
      {1, 3, 10, false, true, 1, 0x00},    // not when unselected
      {1, 3, 11, true, true, 1, 0x00},     // or above his level
      {1, 4, 10, true, false, 1, 0x01},    // above 3: the same test for everybody
      {1, 4, 10, false, false, 1, 0x00},
      {1, 0, 0, false, false, 1, 0x04},  // the NetMail start is added to
      {1, 1, 0, false, true, 1, 0x12},
      {1, 2, 0, false, false, 2, 0x02},  // another area is not the NetMail area
  };
  for (const Case& c : cases) {
    SideFileCall call;
    call.caller_is_sysop = c.sysop;
    // Fixed at 10 for all cases, so a read level of 10 tests the equal, still allowed side and 11
    // the first refused one.
    call.security_level = 10;
    call.netmail = c.netmail;
    SideArea a{.kind = c.kind, .read_level = c.read_level, .default_selection = c.selected};
    EXPECT_EQ(access_byte(c.n, a, call), c.want)
        << "kind " << int(c.kind) << " sysop " << c.sysop << " netmail " << c.netmail;
  }
}

TEST(AccessFile, AddressWordsOnlyOnRemoteAccessForSelectedAkas) {
  std::vector<SideArea> areas(kSideAreaCount);
  areas[1] = {.kind = 0, .aka = 1, .default_selection = true};
  areas[2] = {.kind = 0, .aka = 2, .default_selection = false};
  areas[3] = {.kind = 0, .aka = 0, .default_selection = true};
  areas[4] = {.kind = 0, .aka = 9, .default_selection = true};  // beyond the table
  SideFileCall call;
  call.addresses = {{1, 2, 3}, {2, 250, 10}, {3, 7, 8}};
  // The same table runs with the flag on and off. Area 1 is the one record that may carry an
  // address, entry 1 of the table, and only with the flag on. Area 2 is unselected, area 3 has aka
  // 0, and area 4 points past the three entries, so they stay zero either way.
  for (bool ra : {true, false}) {
    call.ra_system = ra;
    std::string b = bytes_text(access_file(areas, call));
    ASSERT_EQ(b.size(), 1407u);
    EXPECT_EQ(b.substr(0, 7), "\x03\0\0\0\0\0\0"s);
    auto words = [&](size_t n) {
      return std::vector<unsigned>{u16_at(b, 7 * n + 1), u16_at(b, 7 * n + 3),
                                   u16_at(b, 7 * n + 5)};
    };
    std::vector<unsigned> zero{0, 0, 0}, aka1{2, 250, 10};
    EXPECT_EQ(words(1), ra ? aka1 : zero);
    for (size_t n = 2; n < kSideAreaCount; ++n) EXPECT_EQ(words(n), zero) << n;
    // Area 200 has default values, and kind 0 outside NetMail gives 0x03. This also shows that the
    // last record is filled.
    EXPECT_EQ(static_cast<uint8_t>(b[7 * 200]), 0x03);
  }
}

// A finished pack of three messages for caller "Ann", two of them addressed to her, ready for
// write_side_files. The callbacks capture `this`, so a bench must stay where it was built and not
// be copied or moved.
struct SideBench {
  SideBench()
      : summary(summary_sink),
        writer({.caller_name = "Ann"}, messages, index, summary,
               [this](std::string_view t) { sent += t; }) {
    writer.start_scan(10, false);
    formats::HudsonHeader h;
    h.number = 1;
    h.to_name = "Ann";
    writer.write_message(h, "A", 1, "");
    writer.write_message(h, "A", 2, "");
    formats::HudsonHeader other;
    other.number = 2;
    writer.write_message(other, "A", 3, "");
    // Drops whatever the writer sent during the pack, so that a test sees only the text of
    // write_side_files.
    sent.clear();
    areas[1] = {.name = "Chat", .tag = "chat", .default_selection = true};
    call = user_call("Ann");
    call.node_char = '3';
    call.netmail = 32767;
  }
  SendText sent_text() {
    return [this](std::string_view t) { sent += t; };
  }
  // Members are initialised in declaration order, so the sinks, the summary and `sent` must stand
  // before `writer`, whose constructor takes or captures them.
  MemorySink messages, index, summary_sink;
  Summary summary;
  std::string sent;
  BundleWriter writer;
  std::vector<SideArea> areas = std::vector<SideArea>(kSideAreaCount);
  SideFileCall call;
  MemoryBundleFiles files;
};

TEST(SideFiles, WritesTheThreeFilesAndClosesTheIndex) {
  SideBench s;
  s.files.inputs["OORIGIN.OMV"] = "O\r\n";
  auto r = write_side_files(s.areas, s.call, s.writer, s.files, s.sent_text());
  ASSERT_TRUE(r);
  EXPECT_EQ(s.sent, "\r\n\nTotal is 3 messages (2 To You).\r\n");
  ASSERT_EQ(s.files.created.size(), 3u);
  // The node character '3' replaces the digit in the file names. After area 1, areas 2 to 200
  // leave 199 empty entries.
  EXPECT_EQ(*s.files.created.at("AREAS3.OMV"), "||Chat|CHAT|" + std::string(2 * 199, '|'));
  EXPECT_EQ(s.areas[1].tag, "CHAT");
  const std::string& user = *s.files.created.at("USER3.OMV");
  ASSERT_EQ(user.size(), 43u);
  EXPECT_EQ(u16_at(user, 25), (79u + 10u) | kCheckMask);
  EXPECT_EQ(s.files.created.at("ACCESS3.OMV")->size(), 1407u);
  EXPECT_TRUE(s.index.closed());
}

TEST(SideFiles, WithoutAnOriginFileTheOriginCheckIsZero) {
  SideBench s;
  ASSERT_TRUE(write_side_files(s.areas, s.call, s.writer, s.files, s.sent_text()));
  // The unmasked 0 shows that origin_check was not called at all, since its result would have bit
  // 15 set.
  EXPECT_EQ(u16_at(*s.files.created.at("USER3.OMV"), 25), 0u);
}

TEST(SideFiles, AFileThatCannotBeCreatedEndsTheWriting) {
  struct Case {
    std::string name;
    bool write_fails;  // created, but a write fails (a full disk)
    BundleFile kind;
    size_t created;
  };
  // `created` counts the files that exist at the end. A refused file is not counted, so the number
  // is that of the files before it; the full-disk case counts USER3.OMV itself, giving 2.
  std::vector<Case> cases = {{"AREAS3.OMV", false, BundleFile::areas, 0},
                             {"USER3.OMV", false, BundleFile::user, 1},
                             {"ACCESS3.OMV", false, BundleFile::access, 2},
                             {"USER3.OMV", true, BundleFile::user, 2}};
  for (const Case& c : cases) {
    // A fresh bench for each case, because the files created and the capitalised tags would
    // otherwise carry over.
    SideBench s;
    (c.write_fails ? s.files.failing : s.files.refused).insert(c.name);
    auto r = write_side_files(s.areas, s.call, s.writer, s.files, s.sent_text());
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.kind);
    EXPECT_EQ(s.files.created.size(), c.created);
    // The index stays open on each kind of failure, as the early return comes before close_index.
    EXPECT_FALSE(s.index.closed());
  }
}

}  // namespace
}  // namespace maildoor::bundle
