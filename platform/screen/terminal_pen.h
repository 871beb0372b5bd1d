// The pen of a VT terminal (the colours and attributes SGR sets) and the control sequences'
// numbers it is set from, both kept the way the terminal the SysOp's screen is echoed to
// (libvterm) keeps them, so that every SGR form means the same to the screen model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// ANSI colour numbers run black, red, green, yellow, blue, magenta, cyan, white; DOS colour
// numbers run black, blue, green, cyan, red, magenta, brown, light grey. The map is its own
// inverse.
inline constexpr uint8_t kAnsiDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The numbers of the control sequences a VT terminal has read: sixteen at most (digits after
// the sixteenth ';' run on into the last), each as typed in 64 bits (the low 31 are the number;
// bit 31 set reads as a ':' after it), and the places a shorter sequence leaves alone keep the
// numbers of earlier ones, so that an SGR that ends early reads those, there as on the terminal.
class TerminalArgs {
 public:
  static constexpr uint32_t kMissing = 0x7FFFFFFF;
  static constexpr int kKept = 16;

  // Reads the parameters of one sequence: digits and ';' only.
  void read(std::string_view params);
  // The same for "ESC [ row ; col H", without building its text.
  void read_cup(int row, int col) {
    raw_[0] = static_cast<uint64_t>(row);
    raw_[1] = static_cast<uint64_t>(col);
    count_ = 2;
  }
  int count() const { return count_; }
  // Number i as the terminal takes it; what lies past the kept ones counts as missing.
  uint32_t arg(int i) const {
    return i >= 0 && i < kKept ? static_cast<uint32_t>(raw_[i] & kMissing) : kMissing;
  }
  // True when number i goes on into the next, as before ':'.
  bool more(int i) const { return i >= 0 && i < kKept && (raw_[i] >> 31 & 1) != 0; }

 private:
  uint64_t raw_[kKept] = {};
  int count_ = 1;
};

// A colour of the pen: the terminal's own, one of its 256 numbered colours, or red, green, blue.
struct PenColour {
  enum class Kind : uint8_t { standard, indexed, rgb };
  Kind kind = Kind::standard;
  uint8_t index = 0;
  uint8_t red = 0, green = 0, blue = 0;

  // The DOS colour number, or fallback for a colour a DOS screen has not got.
  uint8_t dos(uint8_t fallback) const;
  // Appends the SGR parameters (after a reset) that give this colour; base 30 for the
  // foreground, 40 for the background.
  void append_sgr(std::string& out, int base) const;
};

struct TerminalPen {
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  PenColour fg, bg;

  // Sets the pen as an SGR with the numbers `a` holds sets it.
  void apply_sgr(const TerminalArgs& a);
  // The DOS attribute a cell written with this pen shows.
  uint8_t dos_attr() const;
  // The SGR sequence that gives a terminal this pen, from a reset.
  std::string sgr() const;
};

}  // namespace platform
