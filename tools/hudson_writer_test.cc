/*
 * Runs the writer on a fresh directory and compares the files it leaves byte for byte or through
 * the format decoders. One case follows four messages appended to an empty base; the other starts
 * from truncated files. The expected sizes rest on 187-byte headers, 256-byte text blocks and
 * 36-byte to-index entries.
 */
#include "tools/hudson_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "formats/hudson.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_dir.h"

namespace sample {
namespace {

using platform::testing::slurp;

namespace fs = std::filesystem;

// An offset past the end throws and a length past it is cut short, so the file sizes are asserted
// before records are taken out.
formats::Bytes bytes(std::string_view s, size_t off, size_t n) {
  return formats::as_bytes(s.substr(off, n));
}

// GoogleTest builds a new fixture for each test, so no case sees another's base.
class WriterTest : public ::testing::Test {
 protected:
  WriterTest() { dir_ = platform::testing::make_temp_dir("hudsonw-"); }
  ~WriterTest() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(WriterTest, MessagesAreAppendedAsTheBbsStoresThem) {
  HudsonBaseWriter w(dir_.string());
  auto first = w.add({.from = "Bob Sender",
                      .to = "Ann Reader",
                      .subject = "Hi there",
                      .area = 7,
                      .date = "12-24-93",
                      .time = "23:59",
                      .attr = formats::kHudsonPrivate,
                      .text = std::string(255, 'a'),
                      .reply_to = 4,
                      .orig_net = 281,
                      .orig_node = 1,
                      .orig_zone = 2});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->number, 1);
  EXPECT_EQ(first->block_count, 1);  // 255 bytes fill one block exactly

  // One byte more than a block can carry, so the text needs a second block; it starts at 1 behind
  // the first message's only block.
  auto second = w.add({.from = "c", .to = "d", .text = std::string(256, 'b')});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->number, 2);
  EXPECT_EQ(second->header_index, 1u);
  EXPECT_EQ(second->start_block, 1);
  EXPECT_EQ(second->block_count, 2);

  auto third = w.add({.from = "e", .to = "f", .number = 500});
  ASSERT_TRUE(third);
  EXPECT_EQ(third->block_count, 0);
  // Numbering goes on from the explicit 500 in the last header, not from the count of messages.
  EXPECT_EQ(w.add({.from = "g", .to = "h"})->number, 501);

  std::string hdr = slurp(dir_ / "MSGHDR.BBS");
  ASSERT_EQ(hdr.size(), 4 * 187u);
  auto h = formats::decode_hudson_header(bytes(hdr, 0, 187)).value();
  EXPECT_EQ(h.number, 1);
  EXPECT_EQ(h.reply_to, 4);
  EXPECT_EQ(h.start_block, 0);
  EXPECT_EQ(h.block_count, 1);
  EXPECT_EQ(h.orig_net, 281);
  EXPECT_EQ(h.orig_node, 1);
  EXPECT_EQ(h.orig_zone, 2);
  EXPECT_EQ(h.attributes, formats::kHudsonPrivate);
  EXPECT_EQ(h.board, 7);
  EXPECT_EQ(h.post_date, "12-24-93");
  EXPECT_EQ(h.post_time, "23:59");
  EXPECT_EQ(h.to_name, "Ann Reader");
  EXPECT_EQ(h.from_name, "Bob Sender");
  EXPECT_EQ(h.subject, "Hi there");

  std::string txt = slurp(dir_ / "MSGTXT.BBS");
  // One block from the first message and two from the second; the two messages without text add
  // none.
  ASSERT_EQ(txt.size(), 3 * 256u);
  EXPECT_EQ(txt.substr(0, 256), "\xFF" + std::string(255, 'a'));
  EXPECT_EQ(txt.substr(256, 256), "\xFF" + std::string(255, 'b'));
  // The literal is split because "\x01b" would be read as the single byte 0x1B. The block starts
  // with its text length, 1.
  EXPECT_EQ(txt.substr(512, 2),
            "\x01"
            "b");

  std::string idx = slurp(dir_ / "MSGTOIDX.BBS");
  ASSERT_EQ(idx.size(), 4 * 36u);
  EXPECT_EQ(formats::decode_hudson_to_index(bytes(idx, 0, 36))->name, "Ann Reader");
  // Offset 108 is 3 * 36, the fourth entry.
  EXPECT_EQ(formats::decode_hudson_to_index(bytes(idx, 108, 36))->name, "h");
}

TEST_F(WriterTest, SlackFillsTheUnusedBytesAndDamagedTailsAreSkipped) {
  {
    // Each stream is a temporary closed at the end of its statement, so the bytes are on disk
    // before the writer measures the files.
    std::ofstream(dir_ / "MSGHDR.BBS", std::ios::binary) << std::string(100, '\x01');
    std::ofstream(dir_ / "MSGTXT.BBS", std::ios::binary) << std::string(10, '\x02');
  }
  // The to-index name is present but empty, so it is used in place of "Zed".
  auto at = HudsonBaseWriter(dir_.string())
                .add({.from = "a", .to = "Zed", .text = "hi", .to_index_name = "", .slack = 'X'});
  ASSERT_TRUE(at);
  EXPECT_EQ(at->number, 1);
  EXPECT_EQ(at->header_index, 0u);  // over the damaged tail
  EXPECT_EQ(at->start_block, 1);    // after the partial block
  EXPECT_EQ(slurp(dir_ / "MSGHDR.BBS").size(), 187u);
  // A length byte, two bytes of text and 253 of slack make up the 256.
  EXPECT_EQ(slurp(dir_ / "MSGTXT.BBS").substr(256), "\x02hi" + std::string(253, 'X'));
  EXPECT_EQ(slurp(dir_ / "MSGTOIDX.BBS"), std::string(1, '\0') + std::string(35, 'X'));
}

}  // namespace
}  // namespace sample
