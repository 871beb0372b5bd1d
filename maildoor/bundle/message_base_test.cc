#include "maildoor/bundle/message_base.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"
#include "tools/hudson_writer.h"

namespace maildoor::bundle {
namespace {

using platform::testing::slurp;
using platform::testing::spill;

namespace fs = std::filesystem;
using formats::kHudsonReceived;

constexpr std::string_view kCaller = "Ann Reader";

class RecordingEvents : public SilentTalk {
 public:
  void send_text(std::string_view t) override { sent += t; }
  void local_print(std::string_view t) override { local += t; }
  std::string sent;
  std::string local;
};

// A BBS drive C: with the door's node directory as the current directory and the message base
// in C:\MSGBASE.
class BaseTest : public ::testing::Test {
 protected:
  BaseTest() {
    root_ = platform::testing::make_temp_dir("msgbase-");
    fs::create_directories(root_ / "node1");
    fs::create_directories(root_ / "msgbase");
  }
  ~BaseTest() override { fs::remove_all(root_); }

  fs::path node() const { return root_ / "node1"; }
  fs::path msgbase() const { return root_ / "msgbase"; }

  sample::HudsonPlacement add(sample::HudsonMessage m) {
    auto at = sample::HudsonBaseWriter(node().string()).add(m);
    EXPECT_TRUE(at);
    return at.value_or(sample::HudsonPlacement{});
  }
  // Messages numbered 10, 20, ... to someone else.
  void add_numbered(int count) {
    for (int i = 1; i <= count; ++i)
      add({.from = "Bob", .to = "Carl", .subject = "s", .number = static_cast<uint16_t>(10 * i)});
  }

  MessageBase& base(BaseLocation where = {}) {
    base_.reset();
    paths_.emplace(std::map<char, std::string>{{'C', root_.string()}}, node().string());
    base_.emplace(*paths_, std::move(where), events_);
    return *base_;
  }
  MessageBase& opened() {
    auto& b = base();
    EXPECT_TRUE(b.open_headers(true));
    EXPECT_TRUE(b.open_text_files());
    return b;
  }

  fs::path root_;
  RecordingEvents events_;
  std::optional<platform::DosPaths> paths_;
  std::optional<MessageBase> base_;
};

// ---- statistics ----

struct StatsCase {
  int records;
  size_t tail;  // stray bytes after the last whole record
  uint16_t low, high;
  uint32_t count, mark_index;
  int64_t mark_position;
  uint16_t mark_number;
  std::string_view local;
};

TEST_F(BaseTest, StatisticsFollowTheWholeRecords) {
  const StatsCase cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, "80% = 0; pos(80%) = 0; Mesg[80%] = 0\n\r"},
      {0, 186, 0, 0, 0, 0, 0, 0, "80% = 0; pos(80%) = 0; Mesg[80%] = 0\n\r"},
      {1, 0, 10, 10, 1, 0, 0, 10, "80% = 0; pos(80%) = 0; Mesg[80%] = 10\n\r"},
      {4, 0, 10, 40, 4, 0, 0, 10, "80% = 0; pos(80%) = 0; Mesg[80%] = 10\n\r"},
      {5, 0, 10, 50, 5, 4, 561, 40, "80% = 4; pos(80%) = 561; Mesg[80%] = 40\n\r"},
      // A damaged tail is no record: the last whole one gives the highest number.
      {5, 100, 10, 50, 5, 4, 561, 40, "80% = 4; pos(80%) = 561; Mesg[80%] = 40\n\r"},
      {11, 0, 10, 110, 11, 8, 1309, 80, "80% = 8; pos(80%) = 1309; Mesg[80%] = 80\n\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.records << " records, tail " << c.tail);
    fs::remove_all(node());
    fs::create_directories(node());
    add_numbered(c.records);
    spill(node() / "MSGHDR.BBS", slurp(node() / "MSGHDR.BBS") + std::string(c.tail, '\x77'));
    events_.local.clear();

    auto& b = base();
    ASSERT_TRUE(b.open_headers(false));
    const auto& s = b.statistics();
    EXPECT_EQ(s.low_number, c.low);
    EXPECT_EQ(s.high_number, c.high);
    EXPECT_EQ(s.header_count, c.count);
    EXPECT_EQ(s.mark_index, c.mark_index);
    EXPECT_EQ(s.mark_position, c.mark_position);
    EXPECT_EQ(s.mark_number, c.mark_number);
    EXPECT_EQ(s.new_user_mark, c.mark_number);
    EXPECT_EQ(events_.local, c.local);
    EXPECT_EQ(events_.sent, "");
    // The current header is the mark record, when there is one.
    EXPECT_EQ(b.has_current(), c.records > 0);
    if (c.records > 0) {
      EXPECT_EQ(b.current().number, c.mark_number);
    }
  }
}

TEST_F(BaseTest, NewUserMarkOnlyForACallerNewToTheDoor) {
  add_numbered(10);
  auto& b = base();
  ASSERT_TRUE(b.open_headers(true));
  EXPECT_EQ(b.statistics().mark_number, 80);
  EXPECT_EQ(b.statistics().new_user_mark, 0);
}

// ---- opening ----

TEST_F(BaseTest, AMissingFileEndsTheDoorWithItsCodeAndText) {
  struct Case {
    std::string_view missing;
    BaseFailure want;
  };
  const Case cases[] = {
      {"MSGHDR.BBS",
       {BaseFile::Headers, Ending::MessageHeadersLocked,
        "\r\nE r r o r  14  -  Unable to open 'MSGHDR.BBS' with Read/Write Access!\r\n\n"}},
      {"MSGTXT.BBS",
       {BaseFile::Text, Ending::NoMessageText,
        "\r\n**FATAL ERROR 13** - There is no 'MSGTXT.BBS' file!\r\n\n"}},
      {"MSGTOIDX.BBS",
       {BaseFile::ToIndex, Ending::NoToIndex,
        "\r\n**FATAL ERROR 17** - There is no 'MSGTOIDX.BBS' file!\r\n\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    fs::remove_all(node());
    fs::create_directories(node());
    add_numbered(2);
    fs::remove(node() / c.missing);
    auto& b = base();
    auto h = b.open_headers(true);
    auto failed = h ? b.open_text_files() : h;
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), c.want);
  }
}

TEST_F(BaseTest, AHeaderFileThatCannotBeOpenedForWritingIsRefused) {
  add_numbered(2);
  // A directory of that name is found but never opens for writing, whoever runs the test.
  fs::remove(node() / "MSGHDR.BBS");
  fs::create_directories(node() / "MSGHDR.BBS");
  auto r = base().open_headers(true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), 14);
}

TEST_F(BaseTest, FilesAreFoundInTheCurrentDirectoryWithoutRegardToCase) {
  add_numbered(3);
  for (auto name : {"MSGHDR.BBS", "MSGTXT.BBS", "MSGTOIDX.BBS"}) {
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
    fs::rename(node() / name, node() / lower);
  }
  auto& b = base();
  ASSERT_TRUE(b.open_headers(true));
  EXPECT_TRUE(b.open_text_files());
  EXPECT_EQ(b.statistics().high_number, 30);
}

TEST_F(BaseTest, OnARemoteAccessSystemTheMessageBaseDirectoryIsTried) {
  add_numbered(3);
  for (auto name : {"MSGHDR.BBS", "MSGTXT.BBS", "MSGTOIDX.BBS"})
    fs::rename(node() / name, msgbase() / name);

  {
    auto& b = base({.ra_system = true, .message_base_dir = "C:\\MsgBase\\"});
    ASSERT_TRUE(b.open_headers(true));
    EXPECT_TRUE(b.open_text_files());
    EXPECT_EQ(b.statistics().high_number, 30);
  }
  // Other systems look in the current directory only.
  auto r = base({.ra_system = false, .message_base_dir = "C:\\MSGBASE\\"}).open_headers(true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), 14);
  // An unmapped drive names no file.
  r = base({.ra_system = true, .message_base_dir = "Q:\\MSGBASE\\"}).open_headers(true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), 14);
}

TEST_F(BaseTest, TheCurrentDirectoryComesBeforeTheMessageBaseDirectory) {
  sample::HudsonBaseWriter(msgbase().string()).add({.from = "a", .to = "b", .number = 99}).value();
  add_numbered(1);
  auto& b = base({.ra_system = true, .message_base_dir = "C:\\MSGBASE\\"});
  ASSERT_TRUE(b.open_headers(true));
  EXPECT_EQ(b.statistics().high_number, 10);
}

// ---- walking the headers ----

TEST_F(BaseTest, HeadersAreReadInOrderUntilNoWholeRecordIsLeft) {
  add_numbered(6);
  spill(node() / "MSGHDR.BBS", slurp(node() / "MSGHDR.BBS") + std::string(50, '\0'));
  auto& b = opened();

  b.rewind();
  std::vector<uint16_t> seen;
  while (b.read_next() == HeaderRead::ok) seen.push_back(b.current().number);
  EXPECT_EQ(seen, (std::vector<uint16_t>{10, 20, 30, 40, 50, 60}));
  // At the end the current header keeps what it held.
  EXPECT_EQ(b.current().number, 60);
  EXPECT_EQ(b.current_offset(), 5 * 187);
  EXPECT_EQ(b.read_next(), HeaderRead::end);

  b.seek_mark();
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  EXPECT_EQ(b.current().number, 40);
  EXPECT_EQ(b.current_offset(), 561);
  EXPECT_EQ(b.position(), 561 + 187);

  // A remembered position, as the pack goes back to the header the first scan stopped at.
  int64_t resume = b.position();
  b.rewind();
  b.seek(resume - 187);
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  EXPECT_EQ(b.current().number, 40);

  b.seek(-187);
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  EXPECT_EQ(b.current().number, 10);
}

// The current header is tested where it lies among the headers read ahead; the read that finds
// the end (here a damaged tail where the run's first header lay) must not change it.
TEST_F(BaseTest, TheReadThatFindsTheEndLeavesTheCurrentHeaderAsItWas) {
  add_numbered(65);  // one header past a whole run
  spill(node() / "MSGHDR.BBS", slurp(node() / "MSGHDR.BBS") + std::string(50, '\x7F'));
  auto& b = opened();
  b.rewind();
  while (b.read_next() == HeaderRead::ok) {
  }
  EXPECT_EQ(b.current().number, 650);
  EXPECT_EQ(b.current_view().number(), 650);
  EXPECT_EQ(b.current().from_name, "Bob");
}

// More headers than one read takes in; what other nodes write shows in the next pass, and
// headers they add show when the end is read again.
TEST_F(BaseTest, LongPassesSeeWhatOtherNodesWrote) {
  add_numbered(150);
  auto& b = opened();
  b.rewind();
  std::vector<uint16_t> seen;
  while (b.read_next() == HeaderRead::ok) seen.push_back(b.current().number);
  ASSERT_EQ(seen.size(), 150u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 10 * (i + 1)) << i;

  add({.from = "Dora", .to = "Carl", .subject = "late", .number = 7});
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  EXPECT_EQ(b.current().from_name, "Dora");
  EXPECT_EQ(b.read_next(), HeaderRead::end);

  // Another node rewrites the third header between two passes.
  std::string file = slurp(node() / "MSGHDR.BBS");
  b.rewind();
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  formats::HudsonHeader h = b.current();
  h.number = 4444;
  std::string record;
  for (std::byte c : formats::encode(h)) record.push_back(static_cast<char>(c));
  file.replace(2 * 187, 187, record);
  spill(node() / "MSGHDR.BBS", file);
  b.rewind();
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  EXPECT_EQ(b.current().number, 4444);
}

// ---- text ----

TEST_F(BaseTest, TextIsTheUsedBytesOfEachBlockInOrder) {
  std::string long_text(300, 'a');
  long_text[254] = 'Z';  // the last byte of the first block
  long_text[255] = 'B';  // the first of the second
  add({.from = "x", .to = "y", .text = "Hello\rWorld\r", .slack = 'X'});
  add({.from = "x", .to = "y", .text = long_text, .slack = 'X'});
  add({.from = "x", .to = "y", .text = "", .slack = 'X'});
  auto& b = opened();
  b.rewind();

  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  EXPECT_EQ(b.read_text().value(), "Hello\rWorld\r");
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  EXPECT_EQ(b.current().block_count, 2);
  EXPECT_EQ(b.read_text().value(), long_text);
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  EXPECT_EQ(b.current().block_count, 0);
  EXPECT_EQ(b.read_text().value(), "");
}

// Texts longer than one read of the text file takes in.
TEST_F(BaseTest, LongTextsAreReadWhole) {
  for (size_t length : {size_t{64 * 255}, size_t{64 * 255 + 1}, size_t{150 * 255 + 17}}) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    add({.from = "x", .to = "y", .text = text});
  }
  auto& b = opened();
  b.rewind();
  for (size_t length : {size_t{64 * 255}, size_t{64 * 255 + 1}, size_t{150 * 255 + 17}}) {
    ASSERT_EQ(b.read_next(), HeaderRead::ok);
    auto text = b.read_text();
    ASSERT_TRUE(text);
    ASSERT_EQ(text->size(), length);
    for (size_t i = 0; i < length; ++i)
      ASSERT_EQ((*text)[i], static_cast<char>('a' + i % 26)) << length << " at " << i;
  }
}

// Texts are read a run of blocks at a time: a new pass reads the file afresh, and a text
// another node adds after that run was read, where the file then ended, is read whole.
TEST_F(BaseTest, TextsAddedAfterARunWasReadAreReadWhole) {
  add({.from = "x", .to = "y", .text = "first"});
  add({.from = "x", .to = "y", .text = "second"});
  auto& b = opened();
  b.rewind();
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  EXPECT_EQ(b.read_text().value(), "first");

  // Another node rewrites the first text's block between two passes.
  std::string text = slurp(node() / "MSGTXT.BBS");
  text[1] = 'F';
  spill(node() / "MSGTXT.BBS", text);
  b.rewind();
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  EXPECT_EQ(b.read_text().value(), "First");

  const std::string later(300, 'L');  // two blocks, the first just past the end as it was
  add({.from = "x", .to = "y", .text = later});
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  EXPECT_EQ(b.read_text().value(), "second");
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  EXPECT_EQ(b.read_text().value(), later);
}

// Block layout written by hand: lengths, slack bytes and a file that ends early.
TEST_F(BaseTest, DamagedTextEndsAtTheLastWholeBlock) {
  auto block = [](uint8_t length, char fill) {
    std::string b(256, 'X');  // bytes after the length are never used
    b[0] = static_cast<char>(length);
    std::fill_n(b.begin() + 1, length, fill);
    return b;
  };
  struct Case {
    std::string_view what;
    uint16_t start, count;
    std::string want;
  };
  const Case cases[] = {
      {"three blocks", 0, 3, "aaa" + std::string(255, 'c')},
      {"a block of length 0 adds nothing", 1, 1, ""},
      {"no blocks, no text", 0, 0, ""},
      {"more blocks than the file holds", 2, 5, std::string(255, 'c')},
      {"start past the end of the file", 40, 2, ""},
      {"start at the last block number", 65535, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(node());
    fs::create_directories(node());
    add({.from = "x", .to = "y"});
    // A whole block of 'a' x3, one of length 0, one full block, then half a block.
    spill(node() / "MSGTXT.BBS",
          block(3, 'a') + block(0, 'b') + block(255, 'c') + block(10, 'd').substr(0, 128));
    auto header = slurp(node() / "MSGHDR.BBS");
    header[8] = static_cast<char>(c.start & 0xFF);
    header[9] = static_cast<char>(c.start >> 8);
    header[10] = static_cast<char>(c.count & 0xFF);
    header[11] = static_cast<char>(c.count >> 8);
    spill(node() / "MSGHDR.BBS", header);

    auto& b = opened();
    b.rewind();
    ASSERT_EQ(b.read_next(), HeaderRead::ok);
    EXPECT_EQ(b.read_text().value(), c.want);
  }
}

// ---- the read mark ----

// Two headers: one to someone else, then the one under test; the to-index entries carry slack
// so that keeping bytes 20..35 shows.
class ReadMarkTest : public BaseTest {
 protected:
  void build(sample::HudsonMessage m) {
    add({.from = "Bob", .to = "Carl", .slack = 0xEE});
    m.from = "Bob";
    m.slack = 0xEE;
    add(m);
    headers_before_ = slurp(node() / "MSGHDR.BBS");
    index_before_ = slurp(node() / "MSGTOIDX.BBS");
  }
  // Reads the second header, notes its mark for the caller (which writes nothing yet), then
  // applies the marks.
  ReadMark mark(std::string_view caller = kCaller) {
    const std::string headers = slurp(node() / "MSGHDR.BBS");
    const std::string index = slurp(node() / "MSGTOIDX.BBS");
    auto& b = opened();
    b.rewind();
    EXPECT_EQ(b.read_next(), HeaderRead::ok);
    EXPECT_EQ(b.read_next(), HeaderRead::ok);
    auto r = b.note_read(caller);
    EXPECT_TRUE(r);
    EXPECT_EQ(b.read_marks_due(), 1u);
    EXPECT_EQ(slurp(node() / "MSGHDR.BBS"), headers);
    EXPECT_EQ(slurp(node() / "MSGTOIDX.BBS"), index);
    EXPECT_TRUE(b.apply_read_marks(caller));
    EXPECT_EQ(b.read_marks_due(), 0u);
    return r.value_or(ReadMark::header_only);
  }
  std::string second_header() const { return slurp(node() / "MSGHDR.BBS").substr(187, 187); }
  std::string second_entry() const { return slurp(node() / "MSGTOIDX.BBS").substr(36, 36); }

  std::string headers_before_, index_before_;
};

TEST_F(ReadMarkTest, MailToTheCallerIsMarkedReceivedInHeaderAndToIndex) {
  build({.to = "ANN reader", .attr = formats::kHudsonPrivate, .times_read = 2});
  EXPECT_EQ(mark(), ReadMark::to_index_due);

  std::string want = headers_before_.substr(187, 187);
  want[6] = 3;
  want[24] = static_cast<char>(formats::kHudsonPrivate | kHudsonReceived);
  EXPECT_EQ(second_header(), want);
  EXPECT_EQ(slurp(node() / "MSGHDR.BBS").substr(0, 187), headers_before_.substr(0, 187));

  std::string entry =
      "\x12* Read using OMV *" + std::string(1, '\0') + index_before_.substr(56, 16);
  EXPECT_EQ(second_entry(), entry);
  EXPECT_EQ(slurp(node() / "MSGTOIDX.BBS").substr(0, 36), index_before_.substr(0, 36));
  EXPECT_EQ(events_.sent, "");

  // The walk goes on after the header.
  EXPECT_EQ(base_->position(), 2 * 187);
  EXPECT_EQ(base_->read_next(), HeaderRead::end);
}

TEST_F(ReadMarkTest, TimesReadWrapsFrom65535ToZero) {
  build({.to = "Carl", .times_read = 65535});
  EXPECT_EQ(mark(), ReadMark::header_only);
  EXPECT_EQ(second_header().substr(6, 2), std::string(2, '\0'));
}

TEST_F(ReadMarkTest, ANameOfAnotherLengthIsNotTheCaller) {
  for (std::string_view to : {"Ann Reader ", "Ann Reade", "Carl"}) {
    SCOPED_TRACE(to);
    fs::remove_all(node());
    fs::create_directories(node());
    build({.to = std::string(to), .to_index_name = "Ann Reader"});
    EXPECT_EQ(mark(), ReadMark::header_only);
    std::string want = headers_before_.substr(187, 187);
    want[6] = 1;  // times_read only; no received bit
    EXPECT_EQ(second_header(), want);
    EXPECT_EQ(slurp(node() / "MSGTOIDX.BBS"), index_before_);
    EXPECT_EQ(events_.sent, "");
  }
}

TEST_F(ReadMarkTest, AnEntryAlreadyMarkedReceivedIsLeftAlone) {
  for (std::string_view name : {"* Read using OMV *", "* READ BY SOMEONE", "* re", "* rE: x"}) {
    SCOPED_TRACE(name);
    fs::remove_all(node());
    fs::create_directories(node());
    build({.to = "Ann Reader", .to_index_name = std::string(name)});
    EXPECT_EQ(mark(), ReadMark::already_received);
    EXPECT_EQ(static_cast<uint8_t>(second_header()[24]), kHudsonReceived);
    EXPECT_EQ(slurp(node() / "MSGTOIDX.BBS"), index_before_);
    EXPECT_EQ(events_.sent, "");
  }
}

TEST_F(ReadMarkTest, AnotherNameInTheToIndexShowsTheSynchronisationMessage) {
  const std::string_view message =
      "\n\r***ERROR*** MSGTOIDX.BBS is not synchronized with MSGHDR.BBS!\n\r";
  for (std::string_view name : {"Carl", "* R", "Ann Reader "}) {
    SCOPED_TRACE(name);
    fs::remove_all(node());
    fs::create_directories(node());
    events_.sent.clear();
    build({.to = "Ann Reader", .to_index_name = std::string(name)});
    EXPECT_EQ(mark(), ReadMark::not_synchronised);
    EXPECT_EQ(events_.sent, message);
    // The header still gets its update; the to-index is not written.
    std::string want = headers_before_.substr(187, 187);
    want[6] = 1;
    want[24] = static_cast<char>(kHudsonReceived);
    EXPECT_EQ(second_header(), want);
    EXPECT_EQ(slurp(node() / "MSGTOIDX.BBS"), index_before_);
  }
}

TEST_F(ReadMarkTest, AToIndexWithoutTheEntryIsOutOfStep) {
  build({.to = "Ann Reader"});
  spill(node() / "MSGTOIDX.BBS", index_before_.substr(0, 36 + 20));
  EXPECT_EQ(mark(), ReadMark::not_synchronised);
  EXPECT_NE(events_.sent, "");
  EXPECT_EQ(slurp(node() / "MSGTOIDX.BBS"), index_before_.substr(0, 56));
  EXPECT_EQ(static_cast<uint8_t>(second_header()[24]), kHudsonReceived);
}

TEST_F(ReadMarkTest, AMessageAddedByAnotherNodeIsReadAfterTheMark) {
  build({.to = "Ann Reader"});
  auto& b = opened();
  b.rewind();
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  // Another node adds a message while the door holds the base open.
  add({.from = "Dora", .to = "Ann Reader"});
  ASSERT_TRUE(b.note_read(kCaller));
  ASSERT_EQ(b.read_next(), HeaderRead::ok);
  EXPECT_EQ(b.current().from_name, "Dora");
  EXPECT_EQ(b.current().times_read, 0);
  // Its to-index entry lies past the end the first mark's read found.
  EXPECT_EQ(b.note_read(kCaller), ReadMark::to_index_due);
  EXPECT_EQ(events_.sent, "");
}

TEST_F(BaseTest, MarkingBeforeAnyHeaderIsReadWritesNothing) {
  for (auto name : {"MSGHDR.BBS", "MSGTXT.BBS", "MSGTOIDX.BBS"}) spill(node() / name, "");
  auto& b = opened();
  EXPECT_FALSE(b.note_read(kCaller));
  EXPECT_TRUE(b.apply_read_marks(kCaller));
  EXPECT_EQ(fs::file_size(node() / "MSGHDR.BBS"), 0u);
}

}  // namespace
}  // namespace maildoor::bundle
