#include "platform/screen/screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/screen/cp437.h"
#include "platform/screen/terminal_pen.h"

namespace platform {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
constexpr int kCols = 80;
// An "ESC [" sequence longer than this is no sequence of the ANSI driver; it is dropped.
constexpr size_t kLongestParams = 32;

static_assert(sizeof(Cell) == 2, "a row of cells is stored and copied as 2-byte pairs");

std::string num(int n) { return std::to_string(n); }

// Appends the decimal digits of n (0 or more).
char* put_number(char* p, int n) {
  if (n >= 0 && n < 10) {
    *p++ = static_cast<char>('0' + n);
  } else if (n >= 10 && n < 100) {
    *p++ = static_cast<char>('0' + n / 10);
    *p++ = static_cast<char>('0' + n % 10);
  } else {
    p = std::to_chars(p, p + 12, n).ptr;
  }
  return p;
}

// Control sequences put together without allocating: the status-row guard moves the cursor
// and deletes a line for every listed line.
class Sequences {
 public:
  // Appends "ESC [ row ; col H".
  Sequences& cup(int row, int col) {
    char* p = put("\x1b[");
    p = put_number(p, row);
    *p++ = ';';
    p = put_number(p, col);
    *p++ = 'H';
    size_ = static_cast<size_t>(p - buf_);
    return *this;
  }
  // Appends a sequence given whole.
  Sequences& text(std::string_view s) {
    size_ = static_cast<size_t>(put(s) - buf_);
    return *this;
  }
  std::string_view view() const { return std::string_view(buf_, size_); }

 private:
  // Appends s (short: the buffer holds three sequences) and gives the end.
  char* put(std::string_view s) { return std::copy(s.begin(), s.end(), buf_ + size_); }

  char buf_[64];
  size_t size_ = 0;
};

std::string cup(int row, int col) { return std::string(Sequences().cup(row, col).view()); }

// Plain text is taken sixteen bytes at a time where the compiler has vectors of bytes.
#if defined(__GNUC__)
#define OMV_BYTE_VECTORS 1
using Bytes16 = uint8_t __attribute__((vector_size(16)));
constexpr bool kVectorText = std::endian::native == std::endian::little;
#else
constexpr bool kVectorText = false;
#endif

// How many of the first bytes of s[0..n) are printable ASCII.
size_t ascii_glyph_run(const uint8_t* s, size_t n) {
  size_t i = 0;
#ifdef OMV_BYTE_VECTORS
  if constexpr (kVectorText) {
    // The first byte of s[at..at+16) that is not printable, or none.
    auto first_other = [s](size_t at) -> std::optional<size_t> {
      Bytes16 c;
      std::memcpy(&c, s + at, 16);
      const auto others = (c < 0x20) | (c > 0x7E);  // each byte 0 or all ones
      uint64_t half[2];
      std::memcpy(half, &others, 16);
      if (half[0] != 0) return at + static_cast<size_t>(std::countr_zero(half[0])) / 8;
      if (half[1] != 0) return at + 8 + static_cast<size_t>(std::countr_zero(half[1])) / 8;
      return std::nullopt;
    };
    if (n >= 16) {
      for (; i + 16 <= n; i += 16)
        if (auto other = first_other(i)) return *other;
      if (i == n) return n;
      // The last sixteen again, the bytes before i already known to be printable.
      return first_other(n - 16).value_or(n);
    }
  }
#endif
  while (i < n && is_ascii_glyph(s[i])) ++i;
  return i;
}

// Writes n characters into cells of attribute attr.
void put_glyphs(Cell* cells, const uint8_t* s, size_t n, uint8_t attr) {
#ifdef OMV_BYTE_VECTORS
  if constexpr (kVectorText) {
    if (n >= 16) {
      const Bytes16 attrs = Bytes16{} + attr;
      auto put16 = [&](size_t i) {
        Bytes16 c;
        std::memcpy(&c, s + i, 16);
        const Bytes16 low = __builtin_shufflevector(c, attrs, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5,
                                                    21, 6, 22, 7, 23);
        const Bytes16 high = __builtin_shufflevector(c, attrs, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28,
                                                     13, 29, 14, 30, 15, 31);
        std::memcpy(static_cast<void*>(cells + i), &low, 16);
        std::memcpy(static_cast<void*>(cells + i + 8), &high, 16);
      };
      for (size_t i = 0; i + 16 <= n; i += 16) put16(i);
      put16(n - 16);  // the last sixteen again, over some already written
      return;
    }
  }
#endif
  for (size_t i = 0; i < n; ++i) cells[i] = Cell{s[i], attr};
}

// The numbers of a control sequence as the model reads them for the cursor: missing ones are -1,
// at most sixteen are kept.
struct Params {
  long v[16];
  int count = 0;
  long at(int i, long missing) const { return i < count && v[i] >= 0 ? v[i] : missing; }
  // A count argument: missing or 0 means 1.
  long n(int i) const {
    long x = at(i, 1);
    return x == 0 ? 1 : x;
  }
};

Params parse_params(std::string_view s) {
  Params p;
  p.v[0] = -1;
  p.count = 1;
  for (char c : s) {
    if (c == ';') {
      if (p.count < 16) p.v[p.count++] = -1;
      continue;
    }
    long& x = p.v[p.count - 1];
    const unsigned long d = static_cast<unsigned long>(c - '0');
    x = static_cast<long>((x < 0 ? 0UL : static_cast<unsigned long>(x)) * 10 + d) &
        0x7FFFFFFFL;  // a terminal keeps 31 bits of a number
  }
  return p;
}

}  // namespace

size_t ascii_glyph_run(std::string_view text) {
  return ascii_glyph_run(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The screen is kept as two-byte DOS cells, with the rows reached through an index so that a
// scroll moves row numbers, not cells. The pen is read from the same sequences a terminal the
// model is echoed to reads, with the numbers they leave behind.
struct ScreenModel::Impl {
  enum class Parse { ground, escape, csi };

  int rows = 25;
  int top = 1;
  int bottom = 25;
  std::vector<Cell> cells;
  std::vector<int> line;  // the cells row r is kept in begin at line[r] * 80
  int row = 0;            // the cursor, from 0
  int col = 0;
  TerminalArgs args;
  TerminalPen pen;
  uint8_t glyph_attr = 0x07;            // what the pen gives a written cell
  uint8_t blank_attr = 0x07;            // and an erased one (the same whole pen)
  std::array<Cell, kCols> blank_row{};  // a row erased in blank_row[0].attr
  std::string* echo = nullptr;
  bool echo_utf8 = true;
  Parse parse = Parse::ground;
  std::string params;
  Position saved{1, 1};  // the ANSI driver's saved cursor position

  Cell* at(int r, int c) {
    return &cells[static_cast<size_t>(line[static_cast<size_t>(r)] * kCols + c)];
  }
  const Cell* at(int r, int c) const {
    return &cells[static_cast<size_t>(line[static_cast<size_t>(r)] * kCols + c)];
  }

  void out(std::string_view s) {
    if (echo != nullptr) echo->append(s);
  }

  // ---- the screen operations a VT terminal performs ----

  void blank(int r, int from, int to) {  // columns from..to-1
    if (blank_row[0].attr != blank_attr) blank_row.fill(Cell{' ', blank_attr});
    std::memcpy(at(r, from), blank_row.data(), static_cast<size_t>(to - from) * sizeof(Cell));
  }
  // Rows first..last (from 0) move up by one; the last becomes blank.
  void scroll_up(int first, int last) {
    if (first >= last) {
      blank(first, 0, kCols);
      return;
    }
    std::rotate(line.begin() + first, line.begin() + first + 1, line.begin() + last + 1);
    blank(last, 0, kCols);
  }
  void linefeed() {
    if (row == bottom - 1)
      scroll_up(top - 1, bottom - 1);
    else if (row < rows - 1)
      ++row;
  }
  void carriage_return() { col = 0; }
  void wrap() {
    carriage_return();
    linefeed();
    out("\r\n");
  }
  void put_cell(uint8_t c) { *at(row, col) = Cell{c, glyph_attr}; }
  void clamp_cursor() {
    row = std::clamp(row, 0, rows - 1);
    col = std::clamp(col, 0, kCols - 1);
  }
  void tab() {
    while (col < kCols - 1) {
      ++col;
      if (col % 8 == 0) break;
    }
  }
  void erase_display(long how) {
    if (how == 0) {
      blank(row, col, kCols);
      for (int r = row + 1; r < rows; ++r) blank(r, 0, kCols);
    } else if (how == 1) {
      for (int r = 0; r < row; ++r) blank(r, 0, kCols);
      blank(row, 0, col + 1);
    } else if (how == 2) {
      for (int r = 0; r < rows; ++r) blank(r, 0, kCols);
    }
  }
  void erase_line(long how) {
    if (how == 0)
      blank(row, col, kCols);
    else if (how == 1)
      blank(row, 0, col + 1);
    else if (how == 2)
      blank(row, 0, kCols);
  }
  void delete_line() {
    if (row < top - 1 || row > bottom - 1) return;
    scroll_up(row, bottom - 1);
  }
  // An SGR's parameters, as the terminal reads them after the numbers earlier sequences left.
  void set_pen(std::string_view sgr_params) {
    args.read(sgr_params);
    pen.apply_sgr(args);
    glyph_attr = pen.dos_attr();
    blank_attr = glyph_attr;
  }
  void sequence(std::string_view p, char final) {
    if (final == 'm') {
      set_pen(p);
      return;
    }
    args.read(p);
    const Params a = parse_params(p);
    switch (final) {
      case 'A':
        row = static_cast<int>(std::max<long>(row - a.n(0), -1));
        break;
      case 'B':
        row = static_cast<int>(std::min<long>(row + a.n(0), rows));
        break;
      case 'C':
        col = static_cast<int>(std::min<long>(col + a.n(0), kCols));
        break;
      case 'D':
        col = static_cast<int>(std::max<long>(col - a.n(0), -1));
        break;
      case 'H':
        row = static_cast<int>(std::min<long>(a.at(0, 1), rows + 1)) - 1;
        col = static_cast<int>(std::min<long>(a.at(1, 1), kCols + 1)) - 1;
        break;
      case 'J':
        erase_display(a.at(0, 0));
        break;
      case 'K':
        erase_line(a.at(0, 0));
        break;
      case 'M':
        delete_line();
        break;
      default:
        break;
    }
    clamp_cursor();
  }

  // ---- the DOS console in front of it ----

  // Printable ASCII, a screen row's worth at a time; the same in UTF-8 and in code page 437.
  void ascii_glyphs(const uint8_t* run, size_t n) {
    while (n > 0) {
      const size_t k = std::min(n, static_cast<size_t>(kCols - col));
      put_glyphs(at(row, col), run, k, glyph_attr);
      if (echo != nullptr) echo->append(reinterpret_cast<const char*>(run), k);
      col += static_cast<int>(k);
      // The DOS console wraps as soon as column 80 is written, where a VT terminal waits for the
      // next character; the status-row guard reads the cursor right after such a write.
      if (col >= kCols) wrap();
      run += k;
      n -= k;
    }
  }
  // Printable ASCII that ends on the cursor's row, then CR LF, as the door sends most of its
  // lines: taken and echoed in one piece.
  void ascii_line(const uint8_t* run, size_t n) {
    put_glyphs(at(row, col), run, n, glyph_attr);
    if (echo != nullptr) echo->append(reinterpret_cast<const char*>(run), n + 2);
    carriage_return();
    linefeed();
  }
  void glyph(uint8_t c) {
    put_cell(c);
    if (echo != nullptr) {
      if (echo_utf8) {
        append_utf8(*echo, cp437_to_unicode(c));
      } else {
        // Raw C0 bytes and DEL would act on the terminal or be swallowed by it.
        echo->push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
      }
    }
    if (++col >= kCols) wrap();
  }
  // Bytes outside an escape sequence; with ansi false ESC is only a glyph.
  void plain(uint8_t c, bool ansi) {
    switch (c) {
      case 0:
        return;
      case kBel:
        out("\a");  // the terminal beeps
        return;
      case '\b':
        if (col > 0) --col;
        out("\b");
        return;
      case '\t':
        tab();
        out("\t");
        return;
      case '\n':
        linefeed();
        out("\n");
        return;
      case '\r':
        carriage_return();
        out("\r");
        return;
      case kEsc:
        if (ansi) {
          parse = Parse::escape;
          return;
        }
        break;
      default:
        break;
    }
    glyph(c);
  }
  void byte(uint8_t c) {
    switch (parse) {
      case Parse::ground:
        plain(c, true);
        return;
      case Parse::escape:
        parse = Parse::ground;
        if (c == '[') {
          parse = Parse::csi;
          params.clear();
          return;
        }
        glyph(kEsc);
        plain(c, true);
        return;
      case Parse::csi:
        if (c >= 0x20 && c <= 0x3F) {
          params.push_back(static_cast<char>(c));
          if (params.size() > kLongestParams) parse = Parse::ground;
        } else if (c >= 0x40 && c <= 0x7E) {
          parse = Parse::ground;
          finish_csi(params, static_cast<char>(c));
        } else {
          parse = Parse::ground;  // a broken sequence is dropped
          plain(c, true);
        }
        return;
    }
  }
  // A control sequence that lies whole at the start of s[0..n), as byte() would read it one
  // byte after another, read where it lies; the bytes it took, 0 when it is not whole there.
  size_t whole_csi(const uint8_t* s, size_t n) {
    if (n < 3 || s[0] != kEsc || s[1] != '[') return 0;
    size_t end = 2;
    while (end < n && s[end] >= 0x20 && s[end] <= 0x3F) ++end;
    if (end == n || end - 2 > kLongestParams || s[end] < 0x40 || s[end] > 0x7E) return 0;
    finish_csi(std::string_view(reinterpret_cast<const char*>(s) + 2, end - 2),
               static_cast<char>(s[end]));
    return end + 1;
  }
  void finish_csi(std::string_view numbers, char final) {
    // Only the ANSI driver's own sequences go on: caller data must not reach a modern terminal's
    // further sequences (modes, scroll regions, reports, window operations).
    static constexpr std::string_view kObeyed = "ABCDHfJKmsu";
    if (kObeyed.find(final) == std::string_view::npos) return;
    if (!std::all_of(numbers.begin(), numbers.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == ';'; }))
      return;
    if (final == 'f') final = 'H';
    if (final == 's') {
      saved = Position{col + 1, row + 1};
      return;
    }
    if (final == 'u') {
      move_to(saved);
      return;
    }
    sequence(numbers, final);
    if (echo != nullptr) {
      echo->append("\x1b[");
      echo->append(numbers);
      echo->push_back(final);
    }
    // The ANSI driver homes the cursor when it clears the screen.
    if (final == 'J' && numbers == "2") {
      row = col = 0;
      args.read("");
      out("\x1b[H");
    }
  }
  void place(Position p) {
    row = std::clamp(p.row, 1, rows) - 1;
    col = std::clamp(p.col, 1, kCols) - 1;
  }
  void move_to(Position p) {
    place(p);
    args.read_cup(row + 1, col + 1);
    if (echo != nullptr) echo->append(Sequences().cup(row + 1, col + 1).view());
  }
  void delete_line_at(int r, Position then) {
    place({1, r});
    Sequences echoed;
    echoed.cup(row + 1, col + 1).text("\x1b[M");
    delete_line();
    place(then);
    // The numbers the last sequence leaves are all a later one can see of the three.
    args.read_cup(row + 1, col + 1);
    if (echo != nullptr) echo->append(echoed.cup(row + 1, col + 1).view());
  }
};

ScreenModel::ScreenModel(int rows) : impl_(std::make_unique<Impl>()) {
  rows = std::max(rows, 2);
  impl_->rows = rows;
  impl_->bottom = rows;
  impl_->cells.assign(static_cast<size_t>(rows * kCols), Cell{});
  impl_->line.resize(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) impl_->line[static_cast<size_t>(r)] = r;
  impl_->set_pen("0");
}

ScreenModel::~ScreenModel() = default;

void ScreenModel::feed(std::span<const std::byte> cp437) {
  Impl& m = *impl_;
  const auto* p = reinterpret_cast<const uint8_t*>(cp437.data());
  const size_t n = cp437.size();
  size_t i = 0;
  while (i < n) {
    if (m.parse == Impl::Parse::ground) {
      if (const size_t k = ascii_glyph_run(p + i, n - i); k > 0) {
        const bool line_end = i + k + 1 < n && p[i + k] == '\r' && p[i + k + 1] == '\n';
        if (line_end && k < static_cast<size_t>(kCols - m.col)) {
          m.ascii_line(p + i, k);
          i += k + 2;
        } else {
          m.ascii_glyphs(p + i, k);
          i += k;
        }
        continue;
      }
      if (const size_t k = m.whole_csi(p + i, n - i); k > 0) {
        i += k;
        continue;
      }
      // A CR LF that ends no run of text on its row (a blank line, or one after a sequence or a
      // wrap): one step too, echoed in one piece.
      if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') {
        m.carriage_return();
        m.linefeed();
        m.out("\r\n");
        i += 2;
        continue;
      }
    }
    m.byte(p[i++]);
  }
}

void ScreenModel::direct(std::string_view cp437, uint8_t attr) {
  const std::string pen = impl_->pen.sgr();
  uint8_t fg = attr & 0x0F;
  uint8_t bg = (attr >> 4) & 0x07;
  std::string sgr = std::string("0") + (fg & 8 ? ";1" : "") + (attr & 0x80 ? ";5" : "") + ";" +
                    num(30 + kAnsiDos[fg & 7]) + ";" + num(40 + kAnsiDos[bg]);
  impl_->set_pen(sgr);
  impl_->out("\x1b[" + sgr + "m");
  const auto* p = reinterpret_cast<const uint8_t*>(cp437.data());
  for (size_t i = 0; i < cp437.size();) {
    if (const size_t k = ascii_glyph_run(p + i, cp437.size() - i); k > 0) {
      impl_->ascii_glyphs(p + i, k);
      i += k;
    } else {
      impl_->plain(p[i++], false);
    }
  }
  impl_->set_pen(std::string_view(pen).substr(2, pen.size() - 3));
  impl_->out(pen);
}

void ScreenModel::set_window(int top, int bottom) {
  top = std::max(top, 1);
  bottom = std::min(bottom, impl_->rows);
  if (top >= bottom) return;
  impl_->top = top;
  impl_->bottom = bottom;
  // Setting the region homes a VT terminal's cursor; it is put back.
  impl_->args.read(num(top) + ";" + num(bottom));
  impl_->args.read_cup(impl_->row + 1, impl_->col + 1);
  impl_->out("\x1b[" + num(top) + ";" + num(bottom) + "r" + cup(impl_->row + 1, impl_->col + 1));
}

int ScreenModel::window_top() const { return impl_->top; }
int ScreenModel::window_bottom() const { return impl_->bottom; }

void ScreenModel::move_to(Position p) { impl_->move_to(p); }

void ScreenModel::delete_line() {
  impl_->delete_line();
  impl_->args.read("");
  impl_->out("\x1b[M");
}

void ScreenModel::delete_line_at(int row, Position then) { impl_->delete_line_at(row, then); }

void ScreenModel::set_echo(std::string* sink, bool utf8) {
  impl_->echo = sink;
  impl_->echo_utf8 = utf8;
}

std::string ScreenModel::terminal_state() const {
  return "\x1b[" + num(impl_->top) + ";" + num(impl_->bottom) + "r" +
         cup(impl_->row + 1, impl_->col + 1) + impl_->pen.sgr();
}

int ScreenModel::rows() const { return impl_->rows; }

Cell ScreenModel::cell(Position p) const {
  if (p.row < 1 || p.row > impl_->rows || p.col < 1 || p.col > kCols) return Cell{};
  if (terminal_ != nullptr) return terminal_->cell(p);
  return *impl_->at(p.row - 1, p.col - 1);
}

Position ScreenModel::cursor() const {
  if (terminal_ != nullptr) return terminal_->cursor();
  return Position{impl_->col + 1, impl_->row + 1};
}

std::string ScreenModel::row_text(int r) const {
  std::string s(kCols, ' ');
  if (r < 1 || r > impl_->rows) return s;
  if (terminal_ != nullptr) {
    for (int c = 1; c <= kCols; ++c)
      s[static_cast<size_t>(c - 1)] = static_cast<char>(terminal_->cell({c, r}).ch);
    return s;
  }
  const Cell* c = impl_->at(r - 1, 0);
  for (int i = 0; i < kCols; ++i) s[static_cast<size_t>(i)] = static_cast<char>(c[i].ch);
  return s;
}

}  // namespace platform
