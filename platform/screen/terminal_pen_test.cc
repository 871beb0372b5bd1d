/*
 * Runs control sequences through one TerminalArgs and one TerminalPen per case, then compares the
 * pen in two forms. The SGR string shows the full state the pen holds, while the DOS attribute
 * shows what is left of it in sixteen colours. The table leans towards malformed input: missing,
 * oversized and surplus numbers.
 */
#include "platform/screen/terminal_pen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Each case is a run of control sequences (parameters and final byte) read in turn, with the
// pen and the DOS attribute a VT terminal (libvterm 0.1.4) ends with.
TEST(TerminalPen, ReadsSgrAsAVtTerminalDoes) {
  struct Sequence {
    std::string params;
    char final;
  };
  struct Case {
    const char* what;
    std::vector<Sequence> seqs;
    std::string sgr;
    uint8_t attr;
  };
  // 31, then nineteen empty parameters, then 5 as the 21st. The expected pen blinks without red,
  // so the empties reset it and the last number still counts.
  const std::string many = "31" + std::string(20, ';') + "5";
  const Case cases[] = {
      {"bold colour", {{"1;31", 'm'}}, "\x1b[0;1;31m", 0x0C},
      {"blink on white", {{"5;32;47", 'm'}}, "\x1b[0;5;32;47m", 0xF2},
      {"reverse", {{"7;44", 'm'}}, "\x1b[0;7;44m", 0x71},
      {"bright colours", {{"93;104", 'm'}}, "\x1b[0;93;104m", 0x1E},
      {"256 colours", {{"38;5;200", 'm'}}, "\x1b[0;38;5;200m", 0x07},
      {"a colour number keeps 8 bits", {{"38;5;300", 'm'}}, "\x1b[0;38;5;44m", 0x07},
      {"red, green, blue", {{"48;2;300;2;999", 'm'}}, "\x1b[0;48;2;44;2;231m", 0x07},
      {"missing red, green, blue", {{"38;2;;;", 'm'}}, "\x1b[0;38;2;255;255;255m", 0x07},
      {"an early end reads an earlier sequence's numbers",
       {{"1;5;200", 'H'}, {"38", 'm'}},
       "\x1b[0;38;5;200m",
       0x07},
      {"too few numbers for red, green, blue", {{"0;2", 'H'}, {"38", 'm'}}, "\x1b[0m", 0x07},
      {"bit 31 as ':': 4:0", {{"4", 'm'}, {"2147483652;0", 'm'}}, "\x1b[0m", 0x07},
      {"bit 31 as ':': the part is skipped", {{"2147483649;7", 'm'}}, "\x1b[0;1m", 0x0F},
      {"bit 31 as ':': 38:5:3", {{"38;2147483653;3;7", 'm'}}, "\x1b[0;7;33m", 0x60},
      {"64 bits wrap", {{"1", 'm'}, {"18446744073709551615;31", 'm'}}, "\x1b[0m", 0x07},
      {"sixteen numbers kept", {{many, 'm'}}, "\x1b[0;5m", 0x87},
      {"double underline", {{"21", 'm'}}, "\x1b[0;4m", 0x07},
      {"everything off", {{"1;4;5;7;31;41", 'm'}, {"22;24;25;27;39;49", 'm'}}, "\x1b[0m", 0x07},
  };
  for (const auto& c : cases) {
    // Shared by all sequences of a case, since numbers left by one may be used by the next:
    // 1;5;200 followed by a lone 38 gives 38;5;200.
    TerminalArgs args;
    TerminalPen pen;
    for (const auto& s : c.seqs) {
      args.read(s.params);
      // Sequences with another final byte are still read for the numbers they leave behind, but
      // never reach the pen.
      if (s.final == 'm') pen.apply_sgr(args);
    }
    EXPECT_EQ(pen.sgr(), c.sgr) << c.what;
    EXPECT_EQ(pen.dos_attr(), c.attr) << c.what;
  }
}

}  // namespace
}  // namespace platform
