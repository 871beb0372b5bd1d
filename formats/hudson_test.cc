/*
 * Checks the Hudson record codecs against records laid out byte by byte, so the offsets, sizes and
 * clamping rules are stated here independently of the decoder. Several tests decode a patterned
 * buffer, change some fields or none, encode it again and compare whole records, which also
 * catches bytes that should have been left alone. The functions that read or mark a record where
 * it lies are held to what decoding and encoding the same record gives. The tests share no state:
 * they build their own buffers, so they can run in any order.
 */
#include "formats/hudson.h"

#include <gtest/gtest.h>

#include <vector>

#include "formats/test_records.h"

namespace formats {
namespace {

using namespace formats::testing;
using namespace std::literals;

// A header written byte by byte at the offsets of the layout, with garbage after every string.
std::vector<std::byte> sample_header() {
  auto v = filled(kHudsonHeaderSize, 0x5A, 37);
  // The sv suffix keeps the zero bytes inside the literal; as a plain C string it would end at the
  // first one, in reply_to. The literal covers bytes 0 to 26, low byte first: 10 27 is 0x2710, or
  // 10000.
  poke(v, 0,
       "\x34\x12"  // number 0x1234
       "\x01\x00"  // reply_to 1
       "\x02\x00"  // next_reply 2
       "\xFF\xFF"  // times_read 65535
       "\x10\x27"  // start_block 10000
       "\x03\x00"  // block_count 3
       "\xFE\xFF"  // dest_net -2
       "\x05\x00"  // dest_node 5
       "\x19\x01"  // orig_net 281
       "\x80\x00"  // orig_node 128
       "\x02"      // dest_zone
       "\x03"      // orig_zone
       "\x9C\xFF"  // cost -100
       "\x19"      // attributes
       "\x42"      // net_attributes
       "\xC8"sv);  // board 200
  // The time and the date fill their capacities of 5 and 8 exactly, so filler remains only behind
  // the last three strings. JOHN SMITH has its length at 42 and its text at 43 to 52, and filler
  // runs on to 77.
  poke(v, 27, pstr("12:34"));
  poke(v, 33, pstr("01-02-93"));
  poke(v, 42, pstr("JOHN SMITH"));
  poke(v, 78, pstr("Bob"));
  poke(v, 114, pstr("Hello"));
  return v;
}

TEST(HudsonHeader, DecodesEveryFieldAtItsOffset) {
  auto v = sample_header();
  auto h = decode_hudson_header(v);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->number, 0x1234);
  EXPECT_EQ(h->reply_to, 1);
  EXPECT_EQ(h->next_reply, 2);
  EXPECT_EQ(h->times_read, 65535);
  EXPECT_EQ(h->start_block, 10000);
  EXPECT_EQ(h->block_count, 3);
  // FE FF is 65534 unsigned, so this also shows that the net is read as signed.
  EXPECT_EQ(h->dest_net, -2);
  EXPECT_EQ(h->dest_node, 5);
  EXPECT_EQ(h->orig_net, 281);
  EXPECT_EQ(h->orig_node, 128);
  EXPECT_EQ(h->dest_zone, 2);
  EXPECT_EQ(h->orig_zone, 3);
  EXPECT_EQ(h->cost, -100);
  // 0x19 is 0x01 + 0x08 + 0x10, so the three named bits are all set.
  EXPECT_EQ(h->attributes, 0x19);
  EXPECT_EQ(h->attributes & kHudsonDeleted, kHudsonDeleted);
  EXPECT_EQ(h->attributes & kHudsonPrivate, kHudsonPrivate);
  EXPECT_EQ(h->attributes & kHudsonReceived, kHudsonReceived);
  EXPECT_EQ(h->net_attributes, 0x42);
  EXPECT_EQ(h->board, 200);
  EXPECT_EQ(h->post_time, "12:34");
  EXPECT_EQ(h->post_date, "01-02-93");
  EXPECT_EQ(h->to_name, "JOHN SMITH");
  EXPECT_EQ(h->from_name, "Bob");
  EXPECT_EQ(h->subject, "Hello");
}

// Reusing a header must replace its strings and its raw bytes alike; a stale raw would show only
// on encoding.
TEST(HudsonHeader, DecodingIntoAnOlderHeaderLeavesNothingOfIt) {
  // The older header's strings are all longer than the new one's.
  auto older = filled(kHudsonHeaderSize, 0xFF, 37);
  HudsonHeader h;
  ASSERT_TRUE(decode_hudson_header_into(older, h));
  // Makes sure the older subject really is at full capacity, since a shorter one could hide
  // leftover text.
  ASSERT_EQ(h.subject.size(), 72u);
  auto v = sample_header();
  ASSERT_TRUE(decode_hudson_header_into(v, h));
  auto fresh = decode_hudson_header(v);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(h.post_time, "12:34");
  EXPECT_EQ(h.post_date, "01-02-93");
  EXPECT_EQ(h.to_name, "JOHN SMITH");
  EXPECT_EQ(h.from_name, "Bob");
  EXPECT_EQ(h.subject, "Hello");
  // Comparing encodings covers the numeric fields and the raw bytes, which the checks above don't
  // look at.
  EXPECT_EQ(encode(h), encode(*fresh));

  // A record of the wrong size leaves the header as it was.
  EXPECT_FALSE(decode_hudson_header_into(std::span(v).first(10), h));
  EXPECT_EQ(h.subject, "Hello");
}

TEST(HudsonRecords, UntouchedRecordsEncodeToTheirOwnBytes) {
  // Garbage everywhere, including length bytes above capacity, must survive a rewrite.
  for (uint8_t seed : {0, 0x5A, 0xFF}) {
    auto hv = filled(kHudsonHeaderSize, seed, 37);
    auto h = decode_hudson_header(hv);
    ASSERT_TRUE(h);
    auto he = encode(*h);
    // The cast prints the seed as a number; a uint8_t would be streamed as a character.
    EXPECT_TRUE(std::equal(he.begin(), he.end(), hv.begin())) << int(seed);

    // A text block has no raw copy and needs none: its length byte and its 255 bytes of text are
    // the whole record, and no length a byte can hold exceeds the text.
    auto tv = filled(kHudsonTextBlockSize, seed, 37);
    auto t = decode_hudson_text_block(tv);
    ASSERT_TRUE(t);
    auto te = encode(*t);
    EXPECT_TRUE(std::equal(te.begin(), te.end(), tv.begin())) << int(seed);

    auto iv = filled(kHudsonToIndexSize, seed, 37);
    auto e = decode_hudson_to_index(iv);
    ASSERT_TRUE(e);
    auto ie = encode(*e);
    EXPECT_TRUE(std::equal(ie.begin(), ie.end(), iv.begin())) << int(seed);
  }
}

TEST(HudsonHeader, RewriteChangesOnlyTheFieldsThatChanged) {
  auto v = sample_header();
  auto h = decode_hudson_header(v);
  ASSERT_TRUE(h);
  h->times_read = 0;
  h->attributes |= kHudsonReceived;
  // The complement is computed as an int, so it is cast back to the byte 0xFE before the AND.
  h->attributes &= static_cast<uint8_t>(~kHudsonDeleted);
  h->to_name = "JO";
  auto out = encode(*h);
  auto want = v;
  want[6] = want[7] = std::byte{0};
  // The received bit was already set in 0x19, so only clearing the deleted bit shows: 0x19 becomes
  // 0x18.
  want[24] = std::byte{0x18};
  // Only bytes 42 to 44 change; HN SMITH stays at 45 to 52, out of reach of the new length of 2.
  poke(want, 42, pstr("JO"));  // the old text after the new one stays as it was
  EXPECT_TRUE(std::equal(out.begin(), out.end(), want.begin()));
}

// The view a scan tests headers with must read what decoding reads, damaged length bytes included.
TEST(HudsonHeaderView, ReadsWhatDecodingGives) {
  std::vector<std::vector<std::byte>> records = {sample_header(), filled(kHudsonHeaderSize, 0, 0)};
  for (uint8_t seed : {1, 0x5A, 0xFF}) records.push_back(filled(kHudsonHeaderSize, seed, 37));
  auto full = sample_header();
  poke(full, 42, pstr(std::string(35, 'T')));  // names at their capacity
  poke(full, 78, pstr(std::string(35, 'F')));
  records.push_back(full);
  auto over = sample_header();
  // Both damaged lengths must be read as 35. Taken as it stands, 0xFF at offset 78 would run far
  // past the end of the 187-byte record.
  over[42] = std::byte{36};  // one above the capacity
  over[78] = std::byte{0xFF};
  records.push_back(over);
  for (size_t i = 0; i < records.size(); ++i) {
    auto h = decode_hudson_header(records[i]);
    ASSERT_TRUE(h);
    // The view needs a span whose size is fixed at compile time, hence first with a template
    // argument. It borrows the bytes of records[i], which stay put because nothing is added to the
    // vector any more.
    const HudsonHeaderView v(std::span(records[i]).first<kHudsonHeaderSize>());
    EXPECT_EQ(v.number(), h->number) << i;
    EXPECT_EQ(v.start_block(), h->start_block) << i;
    EXPECT_EQ(v.block_count(), h->block_count) << i;
    EXPECT_EQ(v.attributes(), h->attributes) << i;
    EXPECT_EQ(v.board(), h->board) << i;
    EXPECT_EQ(v.deleted(), (h->attributes & kHudsonDeleted) != 0) << i;
    EXPECT_EQ(v.is_private(), (h->attributes & kHudsonPrivate) != 0) << i;
    EXPECT_TRUE(std::ranges::equal(v.to_name(), as_bytes(h->to_name))) << i;
    EXPECT_TRUE(std::ranges::equal(v.from_name(), as_bytes(h->from_name))) << i;
  }
}

// Marking a header read in place must write what decoding, counting and encoding would.
TEST(HudsonHeader, CountingAReadInPlaceIsWhatARewriteWrites) {
  for (uint8_t seed : {0, 0x5A, 0xFF}) {
    // 41 is the ordinary case, and 65535 must wrap to 0.
    for (uint16_t times : {0, 41, 65535}) {
      for (bool received : {false, true}) {
        // Built anew for each combination, because count_header_read changes the buffer itself.
        auto v = filled(kHudsonHeaderSize, seed, 37);  // length bytes above capacity included
        put_u16(v, 6, times);
        auto h = decode_hudson_header(v);
        ASSERT_TRUE(h);
        // The sum is an int, so 65535 + 1 is 65536 until the cast brings it back to 0.
        h->times_read = static_cast<uint16_t>(h->times_read + 1);
        if (received) h->attributes |= kHudsonReceived;
        const auto want = encode(*h);
        count_header_read(v, received);
        EXPECT_TRUE(same(want, v)) << int(seed) << " " << times << " " << received;
      }
    }
  }
}

TEST(HudsonHeader, BuiltInMemoryEncodesWithZeroFill) {
  HudsonHeader h;
  h.number = 7;
  h.subject = std::string(80, 'x');  // cut to the capacity of 72
  auto out = encode(h);
  EXPECT_EQ(get_u16(out, 0), 7);
  EXPECT_EQ(get_u8(out, 114), 72);
  EXPECT_EQ(get_pstring(out, 114, 72), std::string(72, 'x'));
  // The strings left empty must encode as a zero length byte.
  for (size_t off : {27, 33, 42, 78}) EXPECT_EQ(get_u8(out, off), 0) << off;
  // The subject's text starts at 115, so its 72nd character lands on 186, the last byte of the
  // record.
  EXPECT_EQ(get_u8(out, 186), 'x');
}

// Goes through the five string fields by pointer to member, each with a length byte of 255, and
// expects exactly the capacity back.
TEST(HudsonHeader, LengthBytesAboveCapacityAreClamped) {
  struct Case {
    size_t off, capacity;
    std::string HudsonHeader::*field;
  };
  for (auto c : {Case{27, 5, &HudsonHeader::post_time}, Case{33, 8, &HudsonHeader::post_date},
                 Case{42, 35, &HudsonHeader::to_name}, Case{78, 35, &HudsonHeader::from_name},
                 Case{114, 72, &HudsonHeader::subject}}) {
    auto v = filled(kHudsonHeaderSize, 1, 37);
    v[c.off] = std::byte{0xFF};
    auto h = decode_hudson_header(v);
    ASSERT_TRUE(h);
    const std::string& s = (*h).*c.field;
    ASSERT_EQ(s.size(), c.capacity) << c.off;
    // The length byte sits at off, so the last character kept is at off + capacity: for to_name,
    // byte 77.
    EXPECT_EQ(static_cast<uint8_t>(s.back()), std::to_integer<uint8_t>(v[c.off + c.capacity]));
  }
  auto v = filled(kHudsonToIndexSize, 1, 37);
  v[0] = std::byte{36};
  auto e = decode_hudson_to_index(v);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name.size(), 35u);
}

TEST(HudsonRecords, WrongSizesAreErrors) {
  struct Case {
    size_t size;
    DecodeError want;
  };
  // The unary plus turns each lambda into a plain function pointer. Without it the three pairs
  // would have different types and could not share one list.
  for (auto [record, decoder] :
       {std::pair{kHudsonHeaderSize, +[](Bytes b) { return decode_hudson_header(b).error(); }},
        std::pair{kHudsonTextBlockSize,
                  +[](Bytes b) { return decode_hudson_text_block(b).error(); }},
        std::pair{kHudsonToIndexSize,
                  +[](Bytes b) { return decode_hudson_to_index(b).error(); }}}) {
    // One byte either side of the right size is tried, for a header 186 and 188, so the check must
    // be for equality.
    for (auto c : {Case{0, DecodeError::too_short}, Case{record - 1, DecodeError::too_short},
                   Case{record + 1, DecodeError::too_long}}) {
      std::vector<std::byte> v(c.size);
      EXPECT_EQ(decoder(v), c.want) << record << " " << c.size;
    }
  }
  EXPECT_FALSE(decode_hudson_header(std::vector<std::byte>(186)));
}

TEST(HudsonTextBlock, UsedPartFollowsTheLengthByte) {
  auto v = filled(kHudsonTextBlockSize, 9, 37);
  // The two ends of the range and the smallest non-empty text; 255 uses the block to its last
  // byte.
  for (uint8_t len : {0, 1, 255}) {
    v[0] = std::byte{len};
    auto t = decode_hudson_text_block(v);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->used().size(), len);
    EXPECT_TRUE(std::equal(t->used().begin(), t->used().end(), v.begin() + 1));
  }
}

TEST(HudsonTextBlock, TextIsCutIntoBlocksOf255WithTheLastOneFilled) {
  EXPECT_TRUE(encode_text_blocks("").empty());
  const std::string text(256, 'a');  // one byte more than a block holds
  const auto blocks = encode_text_blocks(text, std::byte{'X'});
  // 256 bytes of text make 255 + 1. The second block holds its length at 256, one letter at 257
  // and slack from 258 to 511.
  ASSERT_EQ(blocks.size(), 2 * kHudsonTextBlockSize);
  EXPECT_EQ(blocks[0], std::byte{255});
  EXPECT_EQ(blocks[kHudsonTextBlockSize], std::byte{1});
  EXPECT_EQ(blocks[kHudsonTextBlockSize + 1], std::byte{'a'});
  EXPECT_EQ(blocks[kHudsonTextBlockSize + 2], std::byte{'X'});
  EXPECT_EQ(blocks.back(), std::byte{'X'});
}

TEST(HudsonNames, MatchSameLengthIgnoringAsciiCase) {
  struct Case {
    std::string_view stored, caller;
    bool match;
  };
  // The stored name's trailing space counts, so nothing is trimmed. @ and ` (0x40, 0x60), like [
  // and { (0x5B, 0x7B), differ by 0x20 just as upper and lower case do, so folding that bit
  // without checking for a letter would wrongly match them.
  for (auto c :
       {Case{"JOHN SMITH", "john smith", true}, Case{"John Smith", "JOHN SMITH", true},
        Case{"JOHN SMITH ", "JOHN SMITH", false}, Case{"JOHN SMITHSON", "JOHN SMITH", false},
        Case{"JOHN", "JOHN SMITH", false}, Case{"", "", true},
        Case{"J\x8En", "J\x84n", false},  // not ASCII letters: byte for byte
        Case{"A@[", "a`{", false},        // neighbours of the letter ranges
        Case{"O'BRIEN-2", "o'brien-2", true}}) {
    EXPECT_EQ(names_match(as_bytes(c.stored), c.caller), c.match) << c.stored << "|" << c.caller;
  }
}

TEST(HudsonToIndex, ReceivedMarkAndDoorMark) {
  struct Case {
    std::string_view name;
    bool received;
  };
  // Four characters decide: "* R" is one short, and a leading space shifts the prefix out of
  // place.
  for (auto c :
       {Case{"* Read using OMV *", true}, Case{"* rEAD by someone", true}, Case{"* Re", true},
        Case{"* R", false}, Case{"JOHN SMITH", false}, Case{" * Re", false}}) {
    EXPECT_EQ(is_marked_received(as_bytes(c.name)), c.received) << c.name;
  }

  auto v = filled(kHudsonToIndexSize, 3, 37);
  poke(v, 0, pstr("JOHN SMITH"));
  auto e = decode_hudson_to_index(v);
  ASSERT_TRUE(e);
  // Changes only the decoded entry. The buffer v still holds JOHN SMITH, which lets the in-place
  // version start from the same bytes below.
  mark_read_by_door(*e);
  EXPECT_TRUE(is_marked_received(as_bytes(e->name)));
  auto out = encode(*e);
  auto want = v;
  // Length 0x12 (18), 18 characters and a zero make the 20 bytes 0 to 19; sv keeps that closing
  // zero in the literal.
  poke(want, 0, "\x12* Read using OMV *\0"sv);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), want.begin()));
  // The same where the entry lies, as the marks are written.
  EXPECT_TRUE(std::ranges::equal(to_index_name(v), as_bytes("JOHN SMITH")));
  mark_read_by_door(v);
  EXPECT_EQ(v, want);
}

}  // namespace
}  // namespace formats
