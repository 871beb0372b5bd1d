/*
 * Makes sample bases and checks them from the outside: the 60000-message base is written to a
 * temporary tree and decoded again, the fullest one is only counted in memory, and the quick
 * writer's files are compared byte for byte with those of HudsonBaseWriter. The large test relies
 * on read_base, which joins three files into one set of parallel lists. Its first pass checks
 * numbering and block use, tallies the kinds of mail and indexes the headers by number; the second
 * pass needs that index to follow the reply links.
 */
#include "tools/sample_messages.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "formats/hudson.h"
#include "maildoor/bbsdata/test_support.h"

namespace {

using maildoor::bbsdata::testing::TempTree;

// Entry i of the three vectors belongs to header record i. text_blocks is the size of the text
// file in whole blocks, whether or not a message uses them.
struct Base {
  std::vector<formats::HudsonHeader> headers;
  std::vector<std::string> texts;
  std::vector<std::string> to_index;
  size_t text_blocks = 0;
};

// Reads the base back through the record codecs, the texts block by block.
Base read_base(const TempTree& t, const std::string& dir) {
  Base b;
  auto hdr = t.read(dir + "/MSGHDR.BBS");
  auto txt = t.read(dir + "/MSGTXT.BBS");
  auto idx = t.read(dir + "/MSGTOIDX.BBS");
  b.text_blocks = txt.size() / formats::kHudsonTextBlockSize;
  EXPECT_EQ(hdr.size() % formats::kHudsonHeaderSize, 0u);
  EXPECT_EQ(idx.size() / formats::kHudsonToIndexSize, hdr.size() / formats::kHudsonHeaderSize);
  // The condition asks for a complete record, because the size check above only reports a ragged
  // end and lets the loop run.
  for (size_t off = 0; off + formats::kHudsonHeaderSize <= hdr.size();
       off += formats::kHudsonHeaderSize) {
    auto h =
        *formats::decode_hudson_header(std::span(hdr).subspan(off, formats::kHudsonHeaderSize));
    std::string text;
    for (size_t k = 0; k < h.block_count; ++k) {
      size_t at = (size_t{h.start_block} + k) * formats::kHudsonTextBlockSize;
      // A header that points past the text file yields a shortened text here; the test catches it
      // by comparing its running block total with text_blocks.
      if (at + formats::kHudsonTextBlockSize > txt.size()) break;
      auto blk = *formats::decode_hudson_text_block(
          std::span(txt).subspan(at, formats::kHudsonTextBlockSize));
      for (auto c : blk.used()) text.push_back(static_cast<char>(c));
    }
    // Taken before the header is added, so it is still the position of the record being decoded
    // and selects the matching to-index record.
    size_t i = b.headers.size();
    b.to_index.push_back(
        formats::decode_hudson_to_index(
            std::span(idx).subspan(i * formats::kHudsonToIndexSize, formats::kHudsonToIndexSize))
            ->name);
    b.headers.push_back(std::move(h));
    b.texts.push_back(std::move(text));
  }
  return b;
}

// A line of the text (CR ends one, LF and the soft break are dropped) longer than 80.
bool has_long_line(const std::string& text) {
  size_t run = 0;
  for (char c : text) {
    // Exactly 80 characters pass and the 81st returns true. The increment stands last in the
    // condition below so that LF and the soft break are not counted.
    if (c == '\r') {
      run = 0;
    } else if (c != '\n' && c != '\x8D' && ++run > 80) {
      return true;
    }
  }
  return false;
}

TEST(SampleMessages, LargeBaseIsWholeAndHoldsEveryKindOfMail) {
  TempTree t;
  sample::Options o;
  o.messages = 60000;
  auto sys = sample::make_system(o);
  ASSERT_TRUE(sample::write_system(sys, t.root()));
  Base b = read_base(t, "NODE1");
  ASSERT_EQ(b.headers.size(), 60000u);
  const std::string caller = sys.users[sys.caller].name;

  // The pointers go into b.headers, which must not grow or move until the thread check at the end
  // is done.
  std::map<uint16_t, const formats::HudsonHeader*> by_number;
  size_t next_block = 0;
  std::map<std::string, int> seen;
  std::set<uint8_t> zones;
  for (size_t i = 0; i < b.headers.size(); ++i) {
    const auto& h = b.headers[i];
    ASSERT_EQ(h.number, i + 1);  // ascending, as the scan relies on
    // The texts follow one another, each in its own blocks, all inside the text file.
    ASSERT_EQ(h.start_block, next_block);
    // A text of three blocks starting at 0 makes the next one start at 3; a gap or an overlap
    // fails on the following message.
    next_block += h.block_count;
    ASSERT_LE(next_block, b.text_blocks);
    EXPECT_EQ(b.to_index[i], h.to_name);
    by_number[h.number] = &h;
    const std::string& text = b.texts[i];
    const bool netmail = h.board == sys.netmail_board;
    if (netmail && h.orig_zone != sys.address.zone) {
      zones.insert(h.orig_zone);
      // INTL has to open the text, while the CR in the search makes sure that MSGID begins a line
      // of its own.
      if (text.starts_with("\x01INTL ") && text.find("\r\x01MSGID: ") != std::string::npos)
        ++seen["netmail from another zone with INTL and MSGID"];
    }
    if (!netmail && text.starts_with("\x01MSGID: ")) ++seen["echomail with MSGID"];
    if (h.to_name == caller) ++seen["to the caller"];
    if (h.to_name == caller && (h.attributes & formats::kHudsonPrivate))
      ++seen["private to caller"];
    if (h.to_name != caller && (h.attributes & formats::kHudsonPrivate))
      ++seen["private to others"];
    if (h.attributes & formats::kHudsonDeleted) ++seen["deleted"];
    if (h.from_name == caller) ++seen["from the caller"];
    if (h.block_count > 1) ++seen["several blocks"];
    if (has_long_line(text)) ++seen["line over 80"];
    if (text.find('\x8D') != std::string::npos) ++seen["soft line break"];
    if (h.subject.size() > 25) ++seen["long subject"];
    if (h.reply_to != 0) ++seen["reply"];
  }
  // Looking up a kind that was never counted creates it with 0, so it fails under its own name.
  for (const char* kind :
       {"netmail from another zone with INTL and MSGID", "echomail with MSGID", "to the caller",
        "private to caller", "private to others", "deleted", "from the caller", "several blocks",
        "line over 80", "soft line break", "long subject", "reply"})
    EXPECT_GT(seen[kind], 0) << kind;
  EXPECT_GE(zones.size(), 2u);

  // Thread links: a reply answers an earlier message of its area, and the first answer to a
  // message is the one its next_reply names.
  for (const auto& h : b.headers) {
    if (h.reply_to != 0) {
      const auto* parent = by_number.at(h.reply_to);
      EXPECT_LT(parent->number, h.number);
      EXPECT_EQ(parent->board, h.board);
      // A parent subject of 70 characters gives 74 with the prefix, which is cut to 72.
      EXPECT_EQ(h.subject, ("Re: " + parent->subject).substr(0, 72));
    }
    if (h.next_reply != 0) {
      EXPECT_EQ(by_number.at(h.next_reply)->reply_to, h.number);
    }
  }
}

TEST(SampleMessages, FullestBaseStaysWithinTheBlockNumbers) {
  sample::System sys = sample::make_system(3, false, false);
  auto m = sample::make_messages(3, sys, sample::kMaxMessages);
  ASSERT_EQ(m.size(), size_t{sample::kMaxMessages});
  size_t blocks = 0;
  // Rounds up to blocks of 255 characters: 255 gives 1, 256 gives 2, and an empty text gives 0.
  for (const auto& msg : m) blocks += (msg.text.size() + 254) / 255;
  EXPECT_LE(blocks, 65536u);
  EXPECT_EQ(*m.back().number, 65535);
}

TEST(SampleMessages, BaseWriterMatchesTheDoorKitsWriter) {
  // The quick writer gives the same files as adding the messages one by one.
  std::vector<sample::HudsonMessage> m = {
      {.from = "Bob", .to = "All", .subject = "one", .text = std::string(600, 'x') + "\r"},
      {.from = "Ann",
       .to = "Bob",
       .subject = "two",
       .area = 3,
       .attr = 0x08,
       .text = "Hi\r",
       .reply_to = 1,
       .to_index_name = "* Read using OMV *",
       .slack = 0x55},
      {.from = "Cy", .to = "All", .subject = "three", .text = "", .number = 40},
      {.from = "Di", .to = "All", .subject = "four", .text = "Bye\r"},
  };
  TempTree t;
  t.mkdir("a/NODE1");
  t.mkdir("b");
  sample::Layout l;
  l.msgbase = t.path("a/NODE1");
  ASSERT_TRUE(sample::hudson_base(m)(sample::System{}, l));
  sample::HudsonBaseWriter w(t.path("b"));
  for (const auto& msg : m) ASSERT_TRUE(w.add(msg));
  for (const char* f : {"MSGHDR.BBS", "MSGTXT.BBS", "MSGTOIDX.BBS"})
    EXPECT_EQ(t.read(std::string("a/NODE1/") + f), t.read(std::string("b/") + f)) << f;
}

}  // namespace
