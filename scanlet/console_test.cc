/*
 * Pins the exact bytes OutputEncoder appends to a string, so no terminal is needed. Text, glyphs
 * and names depend only on the options and the input, while colour() and finish() also depend on
 * the colours last sent, so those calls are checked in sequence on one encoder.
 */
#include "scanlet/console.h"

#include <gtest/gtest.h>

namespace scanlet {
namespace {

TEST(Encoder, PcColoursAsSgr) {
  struct Case {
    uint8_t fg, bg;
    const char* sgr;
  };
  // {6, 3} maps through the PC-to-ANSI table to 3 and 6, giving 33 and 46. Foreground 8 has the
  // bright bit, so it counts from 90, and background 15 is sent as 7, hence 47.
  const Case cases[] = {
      {kWhite, kBlue, "\x1b[0;97;44m"},
      {kLightCyan, kBlack, "\x1b[0;96;40m"},
      {kYellow, kRed, "\x1b[0;93;41m"},
      {kBlack, kLightGrey, "\x1b[0;30;47m"},
      {kLightGreen, kBlack, "\x1b[0;92;40m"},
      {kLightRed + kBlink, kBlack, "\x1b[0;5;91;40m"},
      {kLightMagenta + kBlink, 0, "\x1b[0;5;95;40m"},
      {6, 3, "\x1b[0;33;46m"},
      {kBlue, 15, "\x1b[0;34;47m"},
      {8, 5, "\x1b[0;90;45m"},
  };
  for (const auto& c : cases) {
    OutputEncoder enc({.colour = true});
    std::string out;
    enc.colour(out, c.fg, c.bg);
    EXPECT_EQ(out, c.sgr) << int(c.fg) << "/" << int(c.bg);
    enc.colour(out, c.fg, c.bg);
    EXPECT_EQ(out, c.sgr) << "an unchanged colour is not sent again";
    enc.finish(out);
    EXPECT_EQ(out, std::string(c.sgr) + "\x1b[0m");
  }
}

TEST(Encoder, NoColourAndNoClearSendNothing) {
  OutputEncoder enc({.colour = false, .utf8 = false, .clear = false});
  std::string out;
  enc.colour(out, kWhite, kBlue);
  enc.clear(out);
  // colour() returned before noting any colour, so there is nothing to reset.
  enc.finish(out);
  EXPECT_EQ(out, "");
  OutputEncoder tty({.colour = false, .utf8 = false, .clear = true});
  tty.clear(out);
  EXPECT_EQ(out, "\x1b[2J\x1b[H");
}

TEST(Encoder, CodePage437AsUtf8OrRaw) {
  std::string utf8, raw;
  OutputEncoder u({.colour = false, .utf8 = true});
  OutputEncoder r({.colour = false, .utf8 = false});
  // Unlike glyphs(), text() lets control codes through to act; only bytes from 0x80 up are
  // translated.
  u.text(utf8, "Cost 5\x9B\n\r \xB2\xB1\xB0 \xF0\a");
  r.text(raw, "Cost 5\x9B\n\r \xB2\xB1\xB0 \xF0\a");
  EXPECT_EQ(utf8, "Cost 5\u00a2\n\r \u2593\u2592\u2591 \u2261\a");
  EXPECT_EQ(raw, "Cost 5\x9B\n\r \xB2\xB1\xB0 \xF0\a");
}

TEST(Encoder, PacketBytesNeverDriveTheTerminal) {
  const std::string bytes = "a\x1b[2J\x07\x0a\x7f\x9b\xfe";
  std::string utf8, raw;
  OutputEncoder({.utf8 = true}).glyphs(utf8, bytes);
  OutputEncoder({.utf8 = false}).glyphs(raw, bytes);
  EXPECT_EQ(utf8, "a\u2190[2J\u2022\u25d9\u2302\u00a2\u25a0");
  EXPECT_EQ(raw, "a?[2J???\x9b\xfe");
}

TEST(OutputEncoderTest, FileNamesReachAUtf8TerminalWithoutControlCodes) {
  // Some literals are split because a hex escape swallows following hex digits: "\x9b2" would be
  // one escape. In the cut character, 0xE2 and 0x82 are each converted alone.
  struct Case {
    const char* name;
    const char* utf8;  // as shown on a UTF-8 terminal
  } cases[] = {
      {"\xc3\xa9t\x1b\x01.pkt", "\xc3\xa9t??.pkt"},  // UTF-8 kept, C0 controls "?"
      {"a\x9b"
       "2J\x85\x80.pkt",
       "a\u00a22J\u00e0\u00c7.pkt"},  // lone C1 bytes as code page 437
      {"\xc2\x9b"
       "2J.pkt",
       "?2J.pkt"},  // C1 written as UTF-8
      {"\xe2\x82\xac\xf0\x9f\x98\x80.pkt", "\xe2\x82\xac\xf0\x9f\x98\x80.pkt"},
      {"\xe2\x82.pkt", "\u0393\u00e9.pkt"},  // a cut character
      {"\xc0\xaf.pkt", "\u2514\u00bb.pkt"},  // overlong
  };
  for (const auto& c : cases) {
    std::string shown;
    OutputEncoder({.utf8 = true}).name(shown, c.name);
    EXPECT_EQ(shown, c.utf8) << c.name;
  }
  std::string raw;
  // Without UTF-8, only bytes below 0x20 and 0x7F are replaced, so 0x9B stays.
  OutputEncoder({.utf8 = false}).name(raw, "a\x1b\x9b.pkt");
  EXPECT_EQ(raw, "a?\x9b.pkt");
}

}  // namespace
}  // namespace scanlet
