/*
 * Packs small Hudson message bases into QWK packets held in memory and checks the packet's bytes.
 * A test first adds its messages to a base on disk, then has the pack scan feed them to a writer,
 * whose output lands in an in-memory file set. The checks work in 128-byte blocks counted from 1,
 * decoding headers and index entries at the positions where the packet should hold them. Later
 * cases cover a nameless area, the allowance, and files that cannot be written.
 */
#include "maildoor/bundle/qwk_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>

#include "formats/qwk.h"
#include "maildoor/bundle/scan.h"
#include "platform/testing/temp_dir.h"
#include "tools/hudson_writer.h"

namespace maildoor::bundle {
namespace {

namespace fs = std::filesystem;
using namespace std::literals;

class SilentConsole : public SilentTalk {
 public:
  void send_text(std::string_view t) override { sent += t; }
  void colour(int) override {}
  std::string read_field(size_t) override { return ""; }
  std::string sent;
};

class NoEvents : public SilentTalk {
 public:
  void send_text(std::string_view) override {}
  void local_print(std::string_view) override {}
};

std::span<const std::byte> bytes(const std::string& s) { return std::as_bytes(std::span(s)); }

// The caller's name must match the one the fixture gives the scan, since the writer's tally and
// the scan each work from their own copy.
QwkPacketCall packet_call() {
  QwkPacketCall c;
  c.caller_name = "John Smith";
  c.bbs_name = "Sample Board";
  c.place = "Dunvane";
  c.phone = "none";
  c.sysop = "Sam Sysop";
  c.bbsid = "SAMPLE";
  c.door_name = "Dunvane";
  c.door_version = "1.40";
  c.system = "QuickBBS";
  c.control_name = "DVN";
  // A fixed clock keeps the date line of CONTROL.DAT predictable: year 127 counts from 1900 and
  // month 0 is January, giving 01-04-2027,22:30:05.
  c.now = [] {
    std::tm t{};
    t.tm_year = 127;
    t.tm_mon = 0;
    t.tm_mday = 4;
    t.tm_hour = 22;
    t.tm_min = 30;
    t.tm_sec = 5;
    return t;
  };
  return c;
}

// A Hudson base in a temporary directory, packed by the pack scan into a QWK packet in memory.
class QwkPackTest : public ::testing::Test {
 protected:
  QwkPackTest() {
    dir_ = platform::testing::make_temp_dir("qwk-");
    for (int a = 1; a <= 3; ++a) {
      areas_[a].name = "Area " + std::to_string(a);
      areas_[a].tag = "TAG" + std::to_string(a);
      areas_[a].open_areas = a != 3;  // area 3 may be read but is not selected
    }
    caller_.caller_name = "John Smith";
    caller_.sysop_record = false;
    caller_.security_level = 50;
  }
  ~QwkPackTest() override { fs::remove_all(dir_); }

  // A failed assertion here leaves only this helper, so the test carries on without the message.
  void add(sample::HudsonMessage m) { ASSERT_TRUE(sample::HudsonBaseWriter(dir_.string()).add(m)); }

  // Runs one whole pack over the messages added so far, so they must be added first. The returned
  // reference lasts until the next call, which rebuilds the writer in place.
  QwkWriter& pack(unsigned allowance = 100) {
    paths_.emplace(std::map<char, std::string>{{'C', dir_.string()}}, dir_.string());
    base_.emplace(*paths_, BaseLocation{}, events_);
    EXPECT_TRUE(base_->open_headers(true));
    EXPECT_TRUE(base_->open_text_files());
    writer_.emplace(packet_call(), areas_, files_, summary_,
                    [this](std::string_view t) { console_.sent += t; });
    writer_->begin_pack();
    pack_scan(*base_, areas_, caller_, {.start_number = 1, .allowance = allowance}, *writer_,
              console_);
    writer_->end_pack();
    return *writer_;
  }
  // A file that was never created reads as empty, so a test that must tell the two apart looks in
  // files_.created itself.
  const std::string& file(std::string_view name) {
    static const std::string none;
    auto it = files_.created.find(name);
    return it == files_.created.end() ? none : *it->second;
  }
  // The header block at a block number (block 1 the packet's first).
  formats::QwkHeader header_at(uint32_t block) {
    const std::string& dat = file(kQwkMessagesFile);
    auto h = formats::decode_qwk_header(bytes(dat).subspan((block - 1) * 128, 128));
    EXPECT_TRUE(h);
    return h.value_or(formats::QwkHeader{});
  }
  // The block count includes the header. A header at block 4 with a count of 5 has its text in the
  // four blocks from byte 512, and the blank padding is returned with it.
  std::string text_at(uint32_t block) {
    const formats::QwkHeader h = header_at(block);
    const uint32_t n = *formats::qwk_number(h.blocks);
    return file(kQwkMessagesFile).substr(block * 128, (n - 1) * 128);
  }
  std::vector<formats::QwkIndexEntry> index(std::string_view name) {
    std::vector<formats::QwkIndexEntry> out;
    const std::string& b = file(name);
    // Entries are 5 bytes each; a shorter remainder at the end is not decoded.
    for (size_t i = 0; i + 5 <= b.size(); i += 5)
      out.push_back(*formats::decode_qwk_index(bytes(b).subspan(i, 5)));
    return out;
  }

  fs::path dir_;
  bbsdata::AreaTable areas_{};
  ScanCaller caller_;
  SilentConsole console_;
  NoEvents events_;
  std::optional<platform::DosPaths> paths_;
  std::optional<MessageBase> base_;
  // The sink stands before the summary built on it, and the writer comes last, so it is destroyed
  // before the files and summary it holds references to.
  MemorySink summary_sink_;
  Summary summary_{summary_sink_};
  MemoryBundleFiles files_;
  std::optional<QwkWriter> writer_;
};

TEST_F(QwkPackTest, EveryFieldComesFromTheBaseAndTheIndexesPointAtTheHeaders) {
  const std::string long_name = "Bartholomew Featherstonehaugh";  // 29 characters
  const std::string long_subject = "A subject that is longer than its field";
  add({.from = "Ann Ruiz",
       .to = "All",
       .subject = "Hello",
       .area = 1,
       .date = "03-05-91",
       .time = "14:30",
       .text = "First line\rSecond\x8D\nline\r\x01MSGID: 1:2/3 4\r",
       .number = 10});
  // Private and addressed to someone else, so it must leave no trace: the later messages close up
  // in block and logical numbers.
  add({.from = "Ann Ruiz",
       .to = "Carl",
       .subject = "secret",
       .area = 1,
       .attr = formats::kHudsonPrivate,
       .text = "for Carl\r",
       .number = 11});
  // The lower-case name must still count as the caller's, while both overlong values must be cut
  // in the header and kept whole in the text.
  add({.from = long_name,
       .to = "john smith",
       .subject = long_subject,
       .area = 2,
       .date = "12-31-99",
       .time = "23:59",
       .attr = formats::kHudsonPrivate,
       .text = std::string(300, 'x') + "\r",
       .number = 12,
       .reply_to = 10});
  add({.from = "Bob",
       .to = "John Smith",
       .subject = "read",
       .area = 2,
       .attr = formats::kHudsonReceived,
       .text = "",
       .number = 13});
  QwkWriter& w = pack();
  ASSERT_FALSE(w.write_failed());
  EXPECT_EQ(w.packed_count(), 3u);
  // Messages 12 and 13 count; 13 does so although it is already marked received.
  EXPECT_EQ(w.to_you_count(), 2u);

  const std::string& dat = file(kQwkMessagesFile);
  EXPECT_TRUE(dat.starts_with("Produced by Dunvane 1.40 "));
  ASSERT_EQ(dat.size() % 128, 0u);

  struct Expect {
    uint32_t block;
    char status;
    std::string number, date, time, to, from, subject, reference, blocks;
    uint16_t conference, logical;
    std::string text;
  };
  // Extended lines end in byte 0xE3, as text lines do. Here they take 49 + 36 = 85 bytes.
  const std::string ext = "Subject: " + long_subject + "\xE3" + "From: " + long_name + "\xE3";
  // Each header follows the previous message's last block. The first message fills blocks 2 and 3.
  // The second has 85 + 301 = 386 bytes of text, which needs four blocks, so with its header it
  // runs from 4 to 8 and the third starts at 9. The cut subject shows 24 characters because the
  // 25th is a blank. In the first text the 0x8D and line feed vanish, joining "Second" and "line",
  // and the MSGID line is dropped.
  const Expect expect[] = {
      {2, ' ', "10", "03-05-91", "14:30", "All", "Ann Ruiz", "Hello", "", "2", 1, 1,
       "First line\xE3Secondline\xE3"},
      {4, '+', "12", "12-31-99", "23:59", "john smith", long_name.substr(0, 25),
       "A subject that is longer", "10", "5", 2, 2, ext + std::string(300, 'x') + "\xE3"},
      {9, '-', "13", "01-01-93", "12:00", "John Smith", "Bob", "read", "", "2", 2, 3, ""},
  };
  for (const auto& e : expect) {
    const formats::QwkHeader h = header_at(e.block);
    SCOPED_TRACE(e.number);
    EXPECT_EQ(h.status, e.status);
    EXPECT_EQ(h.number, e.number);
    EXPECT_EQ(h.date, e.date);
    EXPECT_EQ(h.time, e.time);
    EXPECT_EQ(h.to, e.to);
    EXPECT_EQ(h.from, e.from);
    EXPECT_EQ(h.subject, e.subject);
    EXPECT_EQ(h.reference, e.reference);
    EXPECT_EQ(h.blocks, e.blocks);
    EXPECT_EQ(h.active, formats::kQwkActive);
    EXPECT_EQ(h.conference, e.conference);
    EXPECT_EQ(h.logical_number, e.logical);
    const std::string text = text_at(e.block);
    EXPECT_EQ(text.substr(0, e.text.size()), e.text);
    // Anything but blanks after the expected text fails, which also catches a control line that
    // slipped through.
    EXPECT_EQ(text.find_first_not_of(' ', e.text.size()), std::string::npos) << "blank padding";
  }
  EXPECT_EQ(dat.size(), 10u * 128) << "the message without text still has its blank block";
  EXPECT_EQ(dat.find("for Carl"), std::string::npos) << "private mail for others is absent";

  auto blocks = [](const std::vector<formats::QwkIndexEntry>& v) {
    std::vector<std::pair<uint32_t, int>> out;
    for (auto e : v) out.push_back({e.block, e.conference});
    return out;
  };
  using P = std::vector<std::pair<uint32_t, int>>;
  // Index entries hold the block of the header, not of the text. PERSONAL.NDX repeats those of
  // conference 2, as both its messages are to the caller.
  EXPECT_EQ(blocks(index("001.NDX")), (P{{2, 1}}));
  EXPECT_EQ(blocks(index("002.NDX")), (P{{4, 2}, {9, 2}}));
  EXPECT_EQ(blocks(index("PERSONAL.NDX")), (P{{4, 2}, {9, 2}}));
  EXPECT_FALSE(files_.created.contains("003.NDX"));

  // After the caller's name come a blank line, a 0, the 3 packed messages and a 2, one less than
  // the three conferences listed. Area 3 is listed though it gave no messages.
  EXPECT_EQ(file(kQwkControlFile),
            "Sample Board\r\nDunvane\r\nnone\r\nSam Sysop, Sysop\r\n0,SAMPLE\r\n"
            "01-04-2027,22:30:05\r\nJohn Smith\r\n\r\n0\r\n3\r\n2\r\n"
            "1\r\nArea 1\r\n2\r\nArea 2\r\n3\r\nArea 3\r\n\r\n\r\n\r\n");
  EXPECT_TRUE(file(kQwkDoorIdFile).starts_with("DOOR = Dunvane\r\nVERSION = 1.40\r\n"));
  EXPECT_EQ(w.file_names(),
            (std::vector<std::string>{"MESSAGES.DAT", "001.NDX", "002.NDX", "PERSONAL.NDX",
                                      "CONTROL.DAT", "DOOR.ID", "TOREADER.EXT"}));
  // Area 3 is absent because it is not selected, even though CONTROL.DAT lists it.
  EXPECT_EQ(file(kQwkToReaderFile), "AREA 1 a\r\nAREA 2 a\r\n");
  // The caller sees the bundle's progress: the newly read message to him is marked.
  EXPECT_NE(console_.sent.find("!"), std::string::npos);
}

TEST_F(QwkPackTest, MailFromAnAreaTheCallerCannotReadGetsAConferenceOfItsOwn) {
  // An area the area check closed keeps no name; mail to the caller comes from it all the same.
  add({.from = "Ann", .to = "John Smith", .subject = "s", .area = 7, .text = "t\r", .number = 1});
  pack();
  EXPECT_NE(file(kQwkControlFile).find("\r\n7\r\nArea 7\r\n"), std::string::npos);
  EXPECT_EQ(index("007.NDX").size(), 1u);
}

TEST_F(QwkPackTest, TheAllowanceStopsThePackAndNamesTheLastNumber) {
  for (uint16_t n = 1; n <= 4; ++n)
    add({.from = "Ann", .to = "All", .subject = "s", .area = 1, .text = "t\r", .number = n});
  QwkWriter& w = pack(2);
  EXPECT_EQ(w.packed_count(), 2u);
  // The base holds numbers up to 4, but the high number must stop at the last message packed.
  EXPECT_EQ(base_->statistics().high_number, 2);
  EXPECT_EQ(index("001.NDX").size(), 2u);
}

// The single message in area 1 matters: without it no 001.NDX would be created, and refusing that
// name would prove nothing.
TEST_F(QwkPackTest, AFileThatCannotBeWrittenFailsThePack) {
  add({.from = "Ann", .to = "All", .subject = "s", .area = 1, .text = "t\r", .number = 1});
  for (const char* name : {"MESSAGES.DAT", "CONTROL.DAT", "001.NDX"}) {
    // Replacing the whole set drops the files and the refusals of the round before, so each
    // failure comes from the one name under test.
    files_ = MemoryBundleFiles();
    files_.refused.insert(name);
    EXPECT_TRUE(pack().write_failed()) << name << " refused";
    files_ = MemoryBundleFiles();
    files_.failing.insert(name);
    EXPECT_TRUE(pack().write_failed()) << name << " failing";
  }
}

}  // namespace
}  // namespace maildoor::bundle
