/*
 * Turns the numbers of an SGR sequence into a pen, and the pen into either a DOS attribute or SGR
 * text. TerminalArgs::read must run before TerminalPen::apply_sgr, which walks the numbers and
 * changes the pen it already has, so colours and attributes add up from one sequence to the next
 * until a reset. Underline and colours beyond the first sixteen survive in sgr() but are lost in
 * dos_attr().
 */
#include "platform/screen/terminal_pen.h"

#include <charconv>
#include <utility>

namespace platform {
namespace {

PenColour indexed(uint32_t n) {
  PenColour c;
  c.kind = PenColour::Kind::indexed;
  c.index = static_cast<uint8_t>(n);
  return c;
}

// "38;2;r;g;b" and "38;5;n" (and the same with 48) at number i; gives how many numbers after
// the palette number it took. The terminal reads the palette number, and for "5" the colour
// number, even past the end of the sequence; the count it gives back may then be negative.
int alternative_colour(const TerminalArgs& a, int i, PenColour& c) {
  // Numbers left after the palette number: 3 for "38;2;r;g;b", -1 when 38 comes last.
  const int left = a.count() - i - 2;
  switch (a.arg(i + 1)) {
    case 2:
      // Too few parts: the colour stays as it was and the caller skips to the end of the sequence.
      if (left < 3) return left;
      c.kind = PenColour::Kind::rgb;
      c.red = static_cast<uint8_t>(a.arg(i + 2));
      c.green = static_cast<uint8_t>(a.arg(i + 3));
      c.blue = static_cast<uint8_t>(a.arg(i + 4));
      return 3;
    case 5:
      if (left == 0) return 0;
      if (a.arg(i + 2) != TerminalArgs::kMissing) c = indexed(a.arg(i + 2));
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void TerminalArgs::read(std::string_view params) {
  int i = 0;
  // Empty parameters thus leave one missing number, which apply_sgr takes as a reset.
  raw_[0] = kMissing;
  for (char c : params) {
    if (c == ';') {
      if (i < kKept - 1) raw_[++i] = kMissing;
      continue;
    }
    uint64_t& x = raw_[i];
    if (x == kMissing) x = 0;
    x = x * 10 + static_cast<uint64_t>(c - '0');
  }
  count_ = i + 1;
}

uint8_t PenColour::dos(uint8_t fallback) const {
  if (kind != Kind::indexed || index >= 16) return fallback;
  // The low three bits are remapped and the bright bit kept: 9 becomes 4 | 8 = 12.
  return static_cast<uint8_t>(kAnsiDos[index & 7] | (index & 8));
}

void PenColour::append_sgr(std::string& out, int base) const {
  auto add = [&](int n) {
    char buf[8];
    out.push_back(';');
    out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
  };
  switch (kind) {
    case Kind::standard:
      return;
    case Kind::rgb:
      add(base + 8);
      add(2);
      add(red);
      add(green);
      add(blue);
      return;
    case Kind::indexed:
      if (index < 8) {
        add(base + index);
      } else if (index < 16) {
        // Bright colours have codes of their own: index 9 with base 30 gives 91.
        add(base + 60 + index - 8);
      } else {
        add(base + 8);
        add(5);
        add(index);
      }
      return;
  }
}

void TerminalPen::apply_sgr(const TerminalArgs& a) {
  const int count = a.count();
  int i = 0;
  while (i < count) {
    const uint32_t n = a.arg(i);
    switch (n) {
      case TerminalArgs::kMissing:
      case 0:
        *this = TerminalPen{};
        break;
      case 1:
        bold = true;
        break;
      case 4:
        underline = !a.more(i) || a.arg(++i) != 0;  // "4:0" is no underline
        break;
      case 21:  // double underline
        underline = true;
        break;
      case 5:
        blink = true;
        break;
      case 7:
        reverse = true;
        break;
      case 22:
        bold = false;
        break;
      case 24:
        underline = false;
        break;
      case 25:
        blink = false;
        break;
      case 27:
        reverse = false;
        break;
      case 39:
        fg = PenColour{};
        break;
      case 49:
        bg = PenColour{};
        break;
      case 38:
        // Leaves i on the last number taken; "38;5;9" moves it from 0 to 2.
        i += 1 + alternative_colour(a, i, fg);
        break;
      case 48:
        i += 1 + alternative_colour(a, i, bg);
        break;
      default:
        if (n >= 30 && n <= 37) fg = indexed(n - 30);
        if (n >= 40 && n <= 47) bg = indexed(n - 40);
        if (n >= 90 && n <= 97) fg = indexed(n - 90 + 8);
        if (n >= 100 && n <= 107) bg = indexed(n - 100 + 8);
        break;
    }
    // The parts of a number given with ':' after it are skipped.
    while (a.more(i++)) {
    }
  }
}

uint8_t TerminalPen::dos_attr() const {
  uint8_t f = fg.dos(7);
  // The background keeps three bits, because bit 7 of the attribute is blink.
  uint8_t b = bg.dos(0) & 7;
  if (bold) f |= 8;
  if (reverse) {
    // Brightness stays with the foreground when the colours swap: "1;33;44;7" has f = 14 and b =
    // 1, which become 9 and 6, giving 69h.
    const uint8_t bright = f & 8;
    std::swap(f, b);
    f = static_cast<uint8_t>((f & 7) | bright);
    b &= 7;
  }
  return static_cast<uint8_t>(b << 4 | f | (blink ? 0x80 : 0));
}

std::string TerminalPen::sgr() const {
  std::string s = "\x1b[0";
  if (bold) s += ";1";
  if (underline) s += ";4";
  if (blink) s += ";5";
  if (reverse) s += ";7";
  fg.append_sgr(s, 30);
  bg.append_sgr(s, 40);
  return s + "m";
}

}  // namespace platform
