#include "platform/screen/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// Feeds all bytes at one moment and takes every key that is complete.
std::vector<Key> decode(std::string_view bytes, KeyDecoderOptions options = {}) {
  KeyDecoder d(options);
  for (char c : bytes) d.feed(static_cast<uint8_t>(c), 1000);
  std::vector<Key> keys;
  while (auto k = d.next()) keys.push_back(*k);
  return keys;
}

Key ext(uint8_t scan) { return Key{0, scan}; }
Key ch(uint8_t c) { return Key{c, 0}; }

TEST(KeyDecoder, TerminalSequences) {
  struct Case {
    std::string_view bytes;
    Key key;
  };
  const Case cases[] = {
      // xterm and vt100 cursor keys, normal and application mode
      {"\x1b[A", ext(0x48)},
      {"\x1b[B", ext(0x50)},
      {"\x1b[C", ext(0x4D)},
      {"\x1b[D", ext(0x4B)},
      {"\x1bOA", ext(0x48)},
      {"\x1bOB", ext(0x50)},
      {"\x1bOC", ext(0x4D)},
      {"\x1bOD", ext(0x4B)},
      {"\x1b[H", ext(0x47)},
      {"\x1b[F", ext(0x4F)},
      {"\x1bOH", ext(0x47)},
      {"\x1bOF", ext(0x4F)},
      // vt220 editing keys (1/4 on the Linux console and screen, 7/8 on rxvt)
      {"\x1b[1~", ext(0x47)},
      {"\x1b[7~", ext(0x47)},
      {"\x1b[4~", ext(0x4F)},
      {"\x1b[8~", ext(0x4F)},
      {"\x1b[2~", ext(0x52)},
      {"\x1b[3~", ext(0x53)},
      {"\x1b[5~", ext(0x49)},
      {"\x1b[6~", ext(0x51)},
      // function keys: xterm F1-F4, vt220 F1-F10, Linux console F1-F5
      {"\x1bOP", ext(0x3B)},
      {"\x1bOQ", ext(0x3C)},
      {"\x1bOR", ext(0x3D)},
      {"\x1bOS", ext(0x3E)},
      {"\x1b[11~", ext(0x3B)},
      {"\x1b[12~", ext(0x3C)},
      {"\x1b[13~", ext(0x3D)},
      {"\x1b[14~", ext(0x3E)},
      {"\x1b[15~", ext(0x3F)},
      {"\x1b[17~", ext(0x40)},
      {"\x1b[18~", ext(0x41)},
      {"\x1b[19~", ext(0x42)},
      {"\x1b[20~", ext(0x43)},
      {"\x1b[21~", ext(0x44)},
      {"\x1b[[A", ext(0x3B)},
      {"\x1b[[B", ext(0x3C)},
      {"\x1b[[C", ext(0x3D)},
      {"\x1b[[D", ext(0x3E)},
      {"\x1b[[E", ext(0x3F)},
      // modifiers give the plain key
      {"\x1b[1;5A", ext(0x48)},
      {"\x1b[1;2P", ext(0x3B)},
      {"\x1b[3;5~", ext(0x53)},
      {"\x1b[Z", ext(0x0F)},
      // plain bytes
      {"\r", ch(13)},
      {"\x7f", ch(8)},
      {"\b", ch(8)},
      {"\x03", ch(3)},
      {"a", ch('a')},
      {"\t", ch(9)},
      {"\x82", ch(0x82)},
      {std::string_view("\0", 1), Key{0, 0x03}},
  };
  for (const auto& c : cases) {
    auto keys = decode(c.bytes);
    ASSERT_EQ(keys.size(), 1u) << c.bytes.substr(1);
    EXPECT_EQ(keys[0], c.key) << c.bytes.substr(1);
  }
}

TEST(KeyDecoder, UnknownSequencesAndReportsGiveNoKey) {
  for (std::string_view s : {"\x1b[24;1R", "\x1b[99~", "\x1b[<0;3;4M", "\x1b[E", "\x1bOx"})
    EXPECT_TRUE(decode(s).empty()) << s.substr(1);
  // A sequence that never ends is dropped, and what follows is read normally.
  std::string endless = "\x1b[" + std::string(40, '1') + "x";
  auto keys = decode(endless);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back(), ch('x'));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), ch(27)), 0);
  // A control byte breaks a sequence off and is a key itself.
  EXPECT_EQ(decode("\x1b[1\x01z"), (std::vector<Key>{ch(1), ch('z')}));
}

TEST(KeyDecoder, EscAloneAfterTheGap) {
  KeyDecoder d;
  d.feed(0x1b, 1000);
  d.advance(1249);
  EXPECT_FALSE(d.next());
  EXPECT_TRUE(d.pending());
  d.advance(1250);
  EXPECT_EQ(d.next(), ch(27));
  EXPECT_FALSE(d.pending());

  // Esc then '[' typed slowly are two keys, not the start of a sequence.
  d.feed(0x1b, 2000);
  d.feed('[', 2300);
  d.feed('A', 2310);
  std::vector<Key> keys;
  while (auto k = d.next()) keys.push_back(*k);
  EXPECT_EQ(keys, (std::vector<Key>{ch(27), ch('['), ch('A')}));

  // A sequence cut off by the gap gives its bytes as keys.
  d.feed(0x1b, 3000);
  d.feed('O', 3100);
  d.advance(3400);
  keys.clear();
  while (auto k = d.next()) keys.push_back(*k);
  EXPECT_EQ(keys, (std::vector<Key>{ch(27), ch('O')}));

  // Esc followed at once by an ordinary key: both come.
  EXPECT_EQ(decode("\x1bx"), (std::vector<Key>{ch(27), ch('x')}));
  EXPECT_EQ(decode("\x1b\x1b[A"), (std::vector<Key>{ch(27), ext(0x48)}));
}

TEST(KeyDecoder, FinishGivesWhatWaits) {
  KeyDecoder d;
  d.feed(0x1b, 0);
  d.finish();
  EXPECT_EQ(d.next(), ch(27));
}

TEST(KeyDecoder, LineEnds) {
  // From a terminal Enter is CR, and LF is Ctrl-J.
  EXPECT_EQ(decode("a\r\n"), (std::vector<Key>{ch('a'), ch(13), ch(10)}));
  // From a script LF is Enter, and CR LF is one Enter.
  KeyDecoderOptions script{.lf_is_enter = true};
  EXPECT_EQ(decode("Y\nN\r\nX\r\rZ\n\n", script),
            (std::vector<Key>{ch('Y'), ch(13), ch('N'), ch(13), ch('X'), ch(13), ch(13), ch('Z'),
                              ch(13), ch(13)}));
}

TEST(KeyDecoder, Utf8Terminal) {
  KeyDecoderOptions utf8{.utf8 = true};
  // e acute, pound sign, a box corner; an emoji has no code page 437 byte and is no key
  EXPECT_EQ(decode("\xc3\xa9\xc2\xa3\xe2\x95\x94\xf0\x9f\x98\x80z", utf8),
            (std::vector<Key>{ch(0x82), ch(0x9C), ch(0xC9), ch('z')}));
  EXPECT_EQ(decode("\xc3q", utf8), (std::vector<Key>{ch('q')}));  // a broken character
  // Without UTF-8 the bytes are the keys.
  EXPECT_EQ(decode("\xc3\xa9"), (std::vector<Key>{ch(0xC3), ch(0xA9)}));
}

}  // namespace
}  // namespace platform
