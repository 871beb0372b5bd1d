/*
 * Checks the sender's name test, the header scan, the area check and the pack scan against message
 * bases written to a temporary directory. A scan test adds messages in file order, runs a walk
 * through the fixture, and compares the counts, the area table, the recorded screen text or the
 * numbers read back from the bundle's index. The fixture keeps the base open between a header scan
 * and the pack after it, so a resume position from the first is used on the same base by the
 * second. Message numbers and file order are chosen separately, since the walks follow file order.
 */
#include "maildoor/bundle/scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"
#include "tools/hudson_writer.h"

namespace maildoor::bundle {
namespace {

using platform::testing::slurp;

namespace fs = std::filesystem;
using sample::HudsonMessage;

// The messages below spell this name in other cases too, so a listing or a selection also shows
// that case is ignored.
constexpr std::string_view kCaller = "John Smith";

// Shows colours as "[n]" so that a test reads where each one went.
class RecordingConsole : public SilentTalk {
 public:
  // Text and colour codes go into one string, so a comparison also checks their order: a colour
  // sent after its text instead of before it fails.
  void send_text(std::string_view t) override { sent += t; }
  void colour(int code) override { sent += "[" + std::to_string(code) + "]"; }
  // The header scan throws the reply away, so the text returned here must never show up in an
  // expectation. The recorded width tells that a pause took place, and an empty list that there
  // was none.
  std::string read_field(size_t n) override {
    fields.push_back(n);
    return "ignored";
  }
  std::string sent;
  std::vector<size_t> fields;
};

// Given to the message base as its own talker, apart from the console, so that what the base has
// to say cannot mix with the screen text the tests compare.
class NoEvents : public SilentTalk {
 public:
  void send_text(std::string_view t) override { sent += t; }
  void local_print(std::string_view) override {}
  std::string sent;
};

// A message base in a temporary directory, the area table, and the bundle's files in memory.
class ScanTest : public ::testing::Test {
 protected:
  // Starts from a caller without special rights: sysop_record is true by default and would let
  // private mail to others through. 2400 is the highest non-zero rate that still gets the progress
  // line instead of the detail. Areas 1 to 4 are open and the rest of the table stays closed,
  // which the tests use for area 9.
  ScanTest() {
    dir_ = platform::testing::make_temp_dir("scan-");
    caller_.caller_name = kCaller;
    caller_.sysop_record = false;
    caller_.security_level = 50;
    caller_.baud = 2400;
    for (int a = 1; a <= 4; ++a) {
      areas_[a].name = "Area " + std::to_string(a);
      areas_[a].tag = "TAG" + std::to_string(a);
      areas_[a].open_areas = true;
    }
  }
  ~ScanTest() override { fs::remove_all(dir_); }

  // Each call adds to the same directory, so the order of the calls is the order of the headers
  // that the expected positions count on. The function must return void because ASSERT_TRUE leaves
  // it with a plain return.
  void add(sample::HudsonMessage m) {
    if (m.subject.empty()) m.subject = "subject";
    ASSERT_TRUE(sample::HudsonBaseWriter(dir_.string()).add(m));
  }
  // `count` messages numbered from `first`, from Bob to Carl in area 1.
  void add_others(int count, uint16_t first = 1) {
    for (int i = 0; i < count; ++i)
      add({.from = "Bob", .to = "Carl", .number = static_cast<uint16_t>(first + i)});
  }
  // Opens the base afresh at each call, so a walk sees the messages added before it. The text
  // files are opened as well as the headers, since the pack scan reads the text of what it
  // selects.
  maildoor::bundle::MessageBase& base() {
    paths_.emplace(std::map<char, std::string>{{'C', dir_.string()}}, dir_.string());
    base_.emplace(*paths_, maildoor::bundle::BaseLocation{}, events_);
    EXPECT_TRUE(base_->open_headers(true));
    EXPECT_TRUE(base_->open_text_files());
    return *base_;
  }
  HeaderScanResult scan(uint16_t start) {
    return header_scan(base(), areas_, caller_, start, summary_, console_);
  }
  // Uses the base a header scan left open and opens one only when there is none; a test that wants
  // a fresh base resets base_ first. The writer is new each time but the sinks are not, so a test
  // that packs twice and reads the index must empty them in between.
  PackScanResult pack(PackScanStart s) {
    if (!base_) base();
    WriterCall wc;
    wc.caller_name = caller_.caller_name;
    wc.sysop_record = caller_.sysop_record;
    writer_.emplace(wc, messages_, index_, summary_,
                    [this](std::string_view t) { console_.sent += t; });
    return pack_scan(*base_, areas_, caller_, s, *writer_, console_);
  }
  // With first_start at 0, a start above 0 differs from it, so the pack scan looks for its place
  // itself and does not use resume_position, which is 0 here.
  PackScanStart from(uint16_t start, unsigned allowance = 100) {
    return {.start_number = start, .first_start = 0, .allowance = allowance};
  }
  // The numbers of the messages written into the bundle, from its index.
  std::vector<uint16_t> packed_numbers() const {
    std::vector<uint16_t> out;
    const std::string& b = index_.bytes();
    // The number is the first two bytes of an entry, low byte first: 0x2C 0x01 reads as 300. An
    // incomplete entry at the end is not counted.
    for (size_t i = 0; i + kIndexEntrySize <= b.size(); i += kIndexEntrySize)
      out.push_back(
          static_cast<uint16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8));
    return out;
  }
  // times_read of every header in the file.
  std::vector<uint16_t> times_read() const {
    // Reads the file from disk and not the open base, so a mark that is only noted in memory still
    // shows as 0 here.
    std::string b = slurp(dir_ / "MSGHDR.BBS");
    std::vector<uint16_t> out;
    for (size_t i = 0; i + formats::kHudsonHeaderSize <= b.size(); i += formats::kHudsonHeaderSize)
      out.push_back(static_cast<uint16_t>(static_cast<uint8_t>(b[i + 6]) |
                                          static_cast<uint8_t>(b[i + 7]) << 8));
    return out;
  }

  fs::path dir_;
  ScanCaller caller_;
  bbsdata::AreaTable areas_{};
  RecordingConsole console_;
  NoEvents events_;
  // The base is built on the paths and the events, so it is declared after them and destroyed
  // before them.
  std::optional<platform::DosPaths> paths_;
  std::optional<maildoor::bundle::MessageBase> base_;
  MemorySink summary_sink_;
  Summary summary_{summary_sink_};
  MemorySink messages_;
  MemorySink index_;
  std::optional<BundleWriter> writer_;
};

// Runs the name test over both sides of each limit. With "John" stored, a caller's name of 24
// characters ending in blanks matches, as positions 4 to 23 fall in the blank fill; with 25,
// position 24 lies past the fill, where only a NUL would do. The strings with a NUL inside are
// built with their length, as a plain literal would stop at it.
TEST(FromNameTest, BlankFillDecidesTheMatch) {
  struct Case {
    std::string from, caller;
    bool match;
  } cases[] = {
      {"John Smith", "john smith", true},
      {"JOHN SMITH", "John Smith", true},
      {"John Smith", "John Smithers", false},
      {"John Smithers", "John Smith", false},
      {"John", "John ", true},  // the blank fill meets the caller's own trailing blank
      {"John", "John Smith", false},
      {"John Smith  ", "John Smith", false},  // the stored blanks are characters of the name
      {"", "", true},
      {"John", "John" + std::string(20, ' '), true},   // blanks up to the fill's 24 characters
      {"John", "John" + std::string(21, ' '), false},  // past the fill the stored name has ended
      {std::string("John\0Doe", 8), "John", true},     // a NUL ends the stored name
      {std::string("John\0Doe", 8), "John Doe", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_names_caller(formats::as_bytes(c.from), c.caller), c.match)
        << c.from << " / " << c.caller;
  }
}

// Of the six headers, 10 to 14 count as new. Number 11 is counted but not listed because the
// caller sent it, which leaves 10, 13 and 14 in the listing. Number 14 adds to the total but to no
// area's count, since 230 is above the table's 200.
TEST_F(ScanTest, HeaderScanCountsAndListsNewMailToTheCaller) {
  add({.from = "Old Friend", .to = "John Smith", .area = 1, .number = 5});  // below the start
  add({.from = "Ann Writer", .to = "JOHN SMITH", .area = 2, .number = 10});
  add({.from = "John Smith", .to = "John Smith", .area = 1, .number = 11});  // to himself
  add({.from = "Bob", .to = "Carl", .area = 3, .number = 12});
  add({.from = "A Very Long Sender Name Indeed",
       .to = "john smith",
       .area = 4,
       .attr = formats::kHudsonDeleted,
       .number = 13});           // deleted: listed all the same
  areas_[4].open_areas = false;  // closed: listed all the same
  add({.from = "Far Away", .to = "John Smith", .area = 230, .number = 14});  // beyond the table

  auto r = scan(10);
  EXPECT_EQ(r.total_new, 5);
  EXPECT_EQ(r.to_you_listed, 3u);
  // Two headers have been read when the skip ends: number 5, then number 10, which is in hand. The
  // position is just behind it.
  EXPECT_EQ(r.resume_position, 2 * 187);
  EXPECT_EQ(areas_[1].new_count, 1);
  EXPECT_EQ(areas_[2].new_count, 1);
  EXPECT_EQ(areas_[3].new_count, 1);
  EXPECT_EQ(areas_[4].new_count, 1);
  // The sender of 30 characters is cut to 24, the last of them a blank. Area 230 has no tag to
  // show, hence the empty brackets.
  EXPECT_EQ(console_.sent,
            "[37]\r\nOne moment please - Scanning message headers..."
            "."  // the first header skipped
            "[36]\r\n\nMessage(s) Addressed to You:\r\n\n[33]"
            "Mesg# 10 in Group 2 (TAG2) From Ann Writer               \r\n"
            "Mesg# 13 in Group 4 (TAG4) From A Very Long Sender Name  \r\n"
            "Mesg# 14 in Group 230 () From Far Away                 \r\n"
            "[31][37]\r\nPress [5]<ENTER>[0][1] to Continue... \r\n");
  EXPECT_EQ(console_.fields, std::vector<size_t>{80});
  EXPECT_EQ(summary_sink_.bytes(),
            "\r\n\r\nMessage(s) Addressed to You:\r\n\r\n"
            "Mesg# 10 in Group 2 (TAG2) From Ann Writer               \r\n"
            "Mesg# 13 in Group 4 (TAG4) From A Very Long Sender Name  \r\n"
            "Mesg# 14 in Group 230 () From Far Away                 \r\n");
}

// The start lies beyond the mark, so the skip reads only numbers 80 and 81 before the base ends:
// one dot, and a resume position behind the last header.
TEST_F(ScanTest, StartAboveEveryHeaderListsNothing) {
  add_others(80);
  add({.from = "Ann", .to = "John Smith", .number = 81});
  auto r = scan(500);
  EXPECT_EQ(r.total_new, 0);
  EXPECT_EQ(r.to_you_listed, 0u);
  EXPECT_EQ(r.resume_position, 81 * 187);
  EXPECT_EQ(areas_[1].new_count, 0);
  // The skip begins at the mark; no pause without a listing.
  EXPECT_EQ(console_.sent, "[37]\r\nOne moment please - Scanning message headers....[36][31]");
  EXPECT_TRUE(console_.fields.empty());
  EXPECT_EQ(summary_sink_.bytes(), "\r\n");
}

// 70 is below the mark, so the skip begins at the first header and reads 70 of them. Dots fall due
// at the first and the forty-first, which makes five with the three of the text.
TEST_F(ScanTest, SkipShowsADotEvery40Headers) {
  add_others(100);  // the mark is number 80
  auto r = scan(70);
  EXPECT_EQ(r.total_new, 31);
  EXPECT_EQ(r.resume_position, 70 * 187);
  EXPECT_EQ(console_.sent, "[37]\r\nOne moment please - Scanning message headers.....[36][31]");
}

// A start equal to the mark's number already uses the mark. Only the beginning of the screen text
// is compared, because number 11 is to the caller and a listing follows.
TEST_F(ScanTest, HeaderScanStartsAtTheMarkWhenTheStartLiesBeyondIt) {
  add_others(10);  // the mark is record 8, number 8
  add({.from = "Ann", .to = "John Smith", .number = 11});
  auto r = scan(8);
  EXPECT_EQ(r.total_new, 4);  // 8, 9, 10, 11
  EXPECT_EQ(r.resume_position, 8 * 187);
  // One header read to skip: the mark's own.
  EXPECT_TRUE(
      console_.sent.starts_with("[37]\r\nOne moment please - Scanning message headers....[36]"));
}

// Flags are tested before the level, and neither kind of SysOp right gets past them, so area 2
// closes in all three cases. Area 3 fails on level alone, 60 against 50, which those rights do
// override. The open areas then hold 3 + 6 = 9 new messages, or 14 with the 5 of area 3.
TEST_F(ScanTest, AreaCheckOpensAndClosesByFlagsAndLevel) {
  caller_.flags = {0x01, 0, 0, 0};
  areas_[1].new_count = 3;
  areas_[2].new_count = 4;  // needs flag B1: closed even for the SysOp
  areas_[2].read_flags = {0, 0x01, 0, 0};
  areas_[2].default_selection = true;
  areas_[3].new_count = 5;  // level too high
  areas_[3].read_level = 60;
  areas_[3].default_selection = true;
  areas_[4].new_count = 6;  // flag A1 held, level met
  areas_[4].read_flags = {0x01, 0, 0, 0};
  areas_[4].read_level = 50;
  for (auto& e : areas_) e.open_areas = false;

  struct Case {
    bool sysop;
    uint16_t record;
    uint16_t available;
    bool area3_open;
  } cases[] = {{false, 7, 9, false}, {true, 7, 14, true}, {false, 0, 14, true}};
  for (const auto& c : cases) {
    // The check empties the areas it closes, so each case works on its own copy of the table.
    bbsdata::AreaTable areas = areas_;
    ScanCaller who = caller_;
    who.caller_is_sysop = c.sysop;
    who.sysop_record = c.record == 0;
    formats::DoorUserRecord record;
    formats::set_defaults_marker(record);
    formats::set_default_area(record, 2, true);
    formats::set_default_area(record, 3, true);
    RecordingConsole out;
    EXPECT_EQ(area_check(areas, who, record, out), c.available);
    EXPECT_TRUE(areas[1].open_areas);
    EXPECT_TRUE(areas[4].open_areas);
    EXPECT_FALSE(areas[2].open_areas);
    EXPECT_EQ(areas[2].name, "");
    EXPECT_EQ(areas[2].tag, "");
    EXPECT_EQ(areas[2].new_count, 0);
    EXPECT_FALSE(areas[2].default_selection);
    EXPECT_FALSE(formats::is_default_area(record, 2));
    EXPECT_EQ(areas[3].open_areas, c.area3_open);
    EXPECT_EQ(areas[3].default_selection, c.area3_open);
    EXPECT_EQ(formats::is_default_area(record, 3), c.area3_open);
    // The check starts at area 1, so entry 0 keeps the closed state it was given.
    EXPECT_FALSE(areas[0].open_areas);
    std::string expected = "\r\nFLAG Fails Security Check: You no longer have access to group 2...";
    if (!c.area3_open)
      expected += "\r\nLEVEL Fails Security Check: You no longer have access to group 3...";
    EXPECT_EQ(out.sent, expected) << c.sysop << c.record;
  }
}

TEST_F(ScanTest, AreaCheckSaysNothingForAnAreaThatWasNotADefault) {
  areas_[2].read_flags = {0, 0, 0, 0x80};
  RecordingConsole out;
  formats::DoorUserRecord record;
  area_check(areas_, caller_, record, out);
  EXPECT_EQ(out.sent, "");
  EXPECT_FALSE(areas_[2].open_areas);
}

// Each message after the first is there for one rule, and each case changes one right or switch.
// Being SysOp by name changes nothing here; only the SysOp's record brings in the private message
// 5. Messages 7 and 9 are taken from outside the open areas because they are to the caller, and
// drop out when the outside search is switched off.
TEST_F(ScanTest, PackScanSelectsByTheRules) {
  areas_[3].open_areas = false;
  add({.from = "Ann", .to = "All", .area = 1, .number = 1});                // below start
  add({.from = "Ann", .to = "All", .area = 1, .number = 2});                // packed
  add({.from = "John Smith", .to = "John Smith", .area = 1, .number = 3});  // own: switch I
  add({.from = "Ann",
       .to = "John Smith",
       .area = 1,
       .attr = formats::kHudsonDeleted,
       .number = 4});  // deleted
  add({.from = "Ann",
       .to = "Carl",
       .area = 1,
       .attr = formats::kHudsonPrivate,
       .number = 5});  // private to other
  add({.from = "Ann",
       .to = "john smith",
       .area = 1,
       .attr = formats::kHudsonPrivate,
       .number = 6});                                                  // private to him
  add({.from = "Ann", .to = "John Smith", .area = 3, .number = 7});    // closed area: S
  add({.from = "Ann", .to = "All", .area = 3, .number = 8});           // closed area
  add({.from = "Ann", .to = "John Smith", .area = 240, .number = 9});  // beyond the table

  struct Case {
    const char* name;
    uint16_t record;
    bool sysop;
    uint8_t options;
    std::vector<uint16_t> packed;
  } cases[] = {
      {"plain caller", 7, false, 0, {2, 6, 7, 9}},
      {"SysOp by name", 7, true, 0, {2, 6, 7, 9}},
      {"record 0", 0, false, 0, {2, 5, 6, 7, 9}},
      {"switch I", 7, false, formats::kOptionPackOwn, {2, 3, 6, 7, 9}},
      {"no outside search", 7, false, formats::kOptionNoOutsideSearch, {2, 6}},
  };
  for (const auto& c : cases) {
    caller_.sysop_record = c.record == 0;
    caller_.caller_is_sysop = c.sysop;
    caller_.options = c.options;
    messages_ = MemorySink();
    index_ = MemorySink();
    // Makes pack() open the base again, so the marks noted in one case do not carry over to the
    // next.
    base_.reset();
    pack(from(2));
    EXPECT_EQ(packed_numbers(), c.packed) << c.name;
  }
}

// The skip stops at 5, so number 3 comes after it in the walk. It is refused for being below the
// start, unless the caller changed the start.
TEST_F(ScanTest, ChangedStartTakesOlderHeadersAfterTheSkip) {
  add({.from = "Ann", .to = "All", .number = 5});
  add({.from = "Ann", .to = "All", .number = 3});  // an older number further on
  add({.from = "Ann", .to = "All", .number = 6});
  auto s = from(5);
  pack(s);
  EXPECT_EQ(packed_numbers(), (std::vector<uint16_t>{5, 6}));
  messages_ = MemorySink();
  index_ = MemorySink();
  s.start_changed = true;
  pack(s);
  EXPECT_EQ(packed_numbers(), (std::vector<uint16_t>{5, 3, 6}));
}

// Numbers 10 to 21 could be packed, but the allowance of 10 ends the walk after 19. The three
// headers skipped before number 10 do not count as scanned.
TEST_F(ScanTest, PackScanMarksWhatItPacksAndStopsAtTheAllowance) {
  add_others(3, 1);
  for (int i = 0; i < 12; ++i)
    add({.from = "Ann", .to = "All", .number = static_cast<uint16_t>(10 + i)});
  auto r = pack(from(10, 10));
  EXPECT_EQ(r.packed_count, 10u);
  EXPECT_EQ(r.scanned_count, 10u);
  EXPECT_EQ(packed_numbers().back(), 19);
  EXPECT_EQ(base_->statistics().high_number, 19);  // the last-read question offers this
  // The marks are only noted: they reach the base when the pack applies them.
  EXPECT_EQ(times_read(), std::vector<uint16_t>(15, 0));
  EXPECT_EQ(base_->read_marks_due(), 10u);
  ASSERT_TRUE(base_->apply_read_marks(kCaller));
  std::vector<uint16_t> expected(15, 0);
  // Records 3 to 12 of the file hold numbers 10 to 19, the ones packed. The skipped headers before
  // them and the two beyond the allowance stay at 0.
  for (int i = 3; i < 13; ++i) expected[static_cast<size_t>(i)] = 1;
  EXPECT_EQ(times_read(), expected);
}

// Only message 30 lies in an open area, so the packed count turns to 1 between the lines for 20
// and 40. The line for 45 comes from the end of the walk, which shows it only when something was
// packed.
TEST_F(ScanTest, ProgressLineEvery20HeadersAndOnceMoreAtTheEnd) {
  for (int i = 1; i <= 45; ++i)
    add({.from = "Ann",
         .to = i == 30 ? "All" : "Carl",
         .area = static_cast<uint8_t>(i == 30 ? 1 : 9),
         .number = static_cast<uint16_t>(i)});
  caller_.options = formats::kOptionDetail;  // no effect at 2400 bps
  auto r = pack(from(1));
  EXPECT_EQ(r.scanned_count, 45u);
  EXPECT_EQ(r.packed_count, 1u);
  EXPECT_EQ(console_.sent,
            "[33]\r\nSkipping to first message..."
            "."
            "[37]\r\n\nScanned  Select  To_You[33]\r\n"
            "     0       0       0"
            "\r    20       0       0"
            "\r    40       1       0"
            "\r    45       1       0");
}

// Detail needs the option and a rate above 2400 or a local call, which is rate 0. The message line
// then comes from the writer, and the column heading and progress lines are left out.
TEST_F(ScanTest, DetailAboveThe2400AndOnALocalCall) {
  add({.from = "Ann", .to = "All", .number = 1});
  caller_.options = formats::kOptionDetail;
  for (uint32_t baud : {0u, 9600u}) {
    caller_.baud = baud;
    console_.sent.clear();
    base_.reset();
    pack(from(1));
    EXPECT_EQ(console_.sent,
              "[33]\r\nSkipping to first message..."
              ".\r\nMesg 1 From: Ann                       Subject: subject")
        << baud;
  }
}

// Equal start numbers make the pack scan go back one header from the resume position, 6 * 187 -
// 187, so that the header the first scan stopped on is read again and not lost.
TEST_F(ScanTest, PackScanResumesWhereTheHeaderScanStopped) {
  add_others(5, 1);
  add({.from = "Ann", .to = "All", .number = 6});
  auto h = scan(6);
  console_.sent.clear();
  auto r = pack(
      {.start_number = 6, .first_start = 6, .allowance = 5, .resume_position = h.resume_position});
  EXPECT_EQ(r.scanned_count, 1u);  // one header read to skip, the one in hand
  EXPECT_EQ(packed_numbers(), std::vector<uint16_t>{6});
}

// A start of 0 skips nothing, yet the header scan still reads one header before it notes the
// position, 187. The pack goes back to 0 from there and takes both messages.
TEST_F(ScanTest, StartNumberZeroTakesTheFirstHeader) {
  add({.from = "Ann", .to = "All", .number = 1});
  add({.from = "Ann", .to = "All", .number = 2});
  auto h = scan(0);
  EXPECT_EQ(h.total_new, 2);
  auto r = pack(
      {.start_number = 0, .first_start = 0, .allowance = 5, .resume_position = h.resume_position});
  EXPECT_EQ(r.scanned_count, 2u);
  EXPECT_EQ(packed_numbers(), (std::vector<uint16_t>{1, 2}));
}

}  // namespace
}  // namespace maildoor::bundle
