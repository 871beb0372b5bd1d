#include "platform/screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
// An "ESC [" sequence longer than this is no sequence of the ANSI driver; it is dropped.
constexpr size_t kLongestParams = 32;

// ANSI colour numbers run black, red, green, yellow, blue, magenta, cyan, white; DOS colour
// numbers run black, blue, green, cyan, red, magenta, brown, light grey. The map is its own
// inverse.
constexpr uint8_t kAnsiDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t dos_colour(const VTermColor& c, uint8_t fallback) {
  if ((c.type & VTERM_COLOR_DEFAULT_MASK) != 0 || !VTERM_COLOR_IS_INDEXED(&c)) return fallback;
  if (c.indexed.idx >= 16) return fallback;
  return static_cast<uint8_t>(kAnsiDos[c.indexed.idx & 7] | (c.indexed.idx & 8));
}

std::string num(int n) { return std::to_string(n); }
std::string cup(int row, int col) { return "\x1b[" + num(row) + ";" + num(col) + "H"; }

// The SGR parameters (after a reset) that give a pen colour; empty for the default colour.
std::string sgr_colour(const VTermColor& c, int base) {
  if ((c.type & VTERM_COLOR_DEFAULT_MASK) != 0) return {};
  if (VTERM_COLOR_IS_RGB(&c))
    return ";" + num(base + 8) + ";2;" + num(c.rgb.red) + ";" + num(c.rgb.green) + ";" +
           num(c.rgb.blue);
  int idx = c.indexed.idx;
  if (idx < 8) return ";" + num(base + idx);
  if (idx < 16) return ";" + num(base + 60 + idx - 8);
  return ";" + num(base + 8) + ";5;" + num(idx);
}

void discard_output(const char*, size_t, void*) {}

bool is_ascii_glyph(uint8_t c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

struct ScreenModel::Impl {
  enum class Parse { ground, escape, csi };

  VTerm* vt = nullptr;
  VTermState* state = nullptr;
  VTermScreen* screen = nullptr;
  int rows = 25;
  int top = 1;
  int bottom = 25;
  std::string* echo = nullptr;
  bool echo_utf8 = true;
  Parse parse = Parse::ground;
  std::string params;
  VTermPos saved{0, 0};  // the ANSI driver's saved cursor position

  VTermPos pos() const {
    VTermPos p;
    vterm_state_get_cursorpos(state, &p);
    return p;
  }
  void to_vterm(std::string_view s) { vterm_input_write(vt, s.data(), s.size()); }
  // A sequence or control that model and terminal both obey as it is.
  void send(std::string_view s) {
    to_vterm(s);
    if (echo != nullptr) echo->append(s);
  }
  // Printable ASCII as glyph() shows it, a screen row's worth at a time.
  void ascii_glyphs(std::span<const std::byte> run) {
    char buf[80];
    while (!run.empty()) {
      const int col = pos().col;
      const size_t k = col >= 79 ? 1 : std::min(run.size(), static_cast<size_t>(80 - col));
      std::memcpy(buf, run.data(), k);
      const std::string_view text(buf, k);
      to_vterm(text);
      if (echo != nullptr) echo->append(text);  // the same in UTF-8 and in code page 437
      if (col + static_cast<int>(k) >= 80) send("\r\n");
      run = run.subspan(k);
    }
  }
  void glyph(uint8_t c) {
    int col = pos().col;
    std::string u;
    append_utf8(u, cp437_to_unicode(c));
    to_vterm(u);
    if (echo != nullptr) {
      if (echo_utf8) {
        echo->append(u);
      } else {
        // Raw C0 bytes and DEL would act on the terminal or be swallowed by it.
        echo->push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
      }
    }
    // The DOS console wraps as soon as column 80 is written, where a VT terminal waits for the
    // next character; the status-row guard reads the cursor right after such a write.
    if (col == 79) send("\r\n");
  }
  // Bytes outside an escape sequence; with ansi false ESC is only a glyph.
  void plain(uint8_t c, bool ansi) {
    switch (c) {
      case 0:
        return;
      case kBel:
        if (echo != nullptr) echo->push_back(static_cast<char>(kBel));  // the terminal beeps
        return;
      case '\b':
      case '\t':
      case '\n':
      case '\r': {
        char ch = static_cast<char>(c);
        send(std::string_view(&ch, 1));
        return;
      }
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
          finish_csi(static_cast<char>(c));
        } else {
          parse = Parse::ground;  // a broken sequence is dropped
          plain(c, true);
        }
        return;
    }
  }
  void finish_csi(char final) {
    // Only the ANSI driver's own sequences go on: caller data must not reach a modern terminal's
    // further sequences (modes, scroll regions, reports, window operations).
    static constexpr std::string_view kObeyed = "ABCDHfJKmsu";
    if (kObeyed.find(final) == std::string_view::npos) return;
    if (params.find_first_not_of("0123456789;") != std::string::npos) return;
    if (final == 'f') final = 'H';
    if (final == 's') {
      saved = pos();
      return;
    }
    if (final == 'u') {
      send(cup(saved.row + 1, saved.col + 1));
      return;
    }
    send("\x1b[" + params + final);
    // The ANSI driver homes the cursor when it clears the screen.
    if (final == 'J' && params == "2") send("\x1b[H");
  }
  std::string pen_sgr() const {
    VTermValue v;
    std::string s = "\x1b[0";
    if (vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v) && v.boolean) s += ";1";
    if (vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v) && v.number) s += ";4";
    if (vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &v) && v.boolean) s += ";5";
    if (vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &v) && v.boolean) s += ";7";
    if (vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v)) s += sgr_colour(v.color, 30);
    if (vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v)) s += sgr_colour(v.color, 40);
    return s + "m";
  }
};

ScreenModel::ScreenModel(int rows) : impl_(std::make_unique<Impl>()) {
  rows = std::max(rows, 2);
  impl_->rows = rows;
  impl_->bottom = rows;
  impl_->vt = vterm_new(rows, 80);
  vterm_set_utf8(impl_->vt, 1);
  vterm_output_set_callback(impl_->vt, discard_output, nullptr);
  impl_->state = vterm_obtain_state(impl_->vt);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  vterm_screen_reset(impl_->screen, 1);
}

ScreenModel::~ScreenModel() { vterm_free(impl_->vt); }

void ScreenModel::feed(std::span<const std::byte> cp437) {
  size_t i = 0;
  while (i < cp437.size()) {
    if (impl_->parse == Impl::Parse::ground) {
      size_t j = i;
      while (j < cp437.size() && is_ascii_glyph(std::to_integer<uint8_t>(cp437[j]))) ++j;
      if (j > i) {
        impl_->ascii_glyphs(cp437.subspan(i, j - i));
        i = j;
        continue;
      }
    }
    impl_->byte(std::to_integer<uint8_t>(cp437[i++]));
  }
}

void ScreenModel::feed_utf8(std::string_view utf8) { impl_->to_vterm(utf8); }

void ScreenModel::direct(std::string_view cp437, uint8_t attr) {
  std::string pen = impl_->pen_sgr();
  uint8_t fg = attr & 0x0F;
  uint8_t bg = (attr >> 4) & 0x07;
  impl_->send(std::string("\x1b[0") + (fg & 8 ? ";1" : "") + (attr & 0x80 ? ";5" : "") + ";" +
              num(30 + kAnsiDos[fg & 7]) + ";" + num(40 + kAnsiDos[bg]) + "m");
  for (char c : cp437) impl_->plain(static_cast<uint8_t>(c), false);
  impl_->send(pen);
}

void ScreenModel::set_window(int top, int bottom) {
  top = std::max(top, 1);
  bottom = std::min(bottom, impl_->rows);
  if (top >= bottom) return;
  VTermPos p = impl_->pos();
  impl_->top = top;
  impl_->bottom = bottom;
  impl_->send("\x1b[" + num(top) + ";" + num(bottom) + "r");
  impl_->send(cup(p.row + 1, p.col + 1));  // setting the region homes a VT cursor
}

int ScreenModel::window_top() const { return impl_->top; }
int ScreenModel::window_bottom() const { return impl_->bottom; }

void ScreenModel::move_to(Position p) {
  impl_->send(cup(std::clamp(p.row, 1, impl_->rows), std::clamp(p.col, 1, 80)));
}

void ScreenModel::delete_line() { impl_->send("\x1b[M"); }

void ScreenModel::set_echo(std::string* sink, bool utf8) {
  impl_->echo = sink;
  impl_->echo_utf8 = utf8;
}

std::string ScreenModel::terminal_state() const {
  VTermPos p = impl_->pos();
  return "\x1b[" + num(impl_->top) + ";" + num(impl_->bottom) + "r" + cup(p.row + 1, p.col + 1) +
         impl_->pen_sgr();
}

int ScreenModel::rows() const { return impl_->rows; }

Cell ScreenModel::cell(Position p) const {
  Cell out;
  if (p.row < 1 || p.row > impl_->rows || p.col < 1 || p.col > 80) return out;
  VTermScreenCell c{};
  if (!vterm_screen_get_cell(impl_->screen, VTermPos{p.row - 1, p.col - 1}, &c)) return out;
  out.ch = c.chars[0] == 0 ? ' ' : unicode_to_cp437(c.chars[0]);
  uint8_t fg = dos_colour(c.fg, 7);
  uint8_t bg = dos_colour(c.bg, 0) & 7;
  if (c.attrs.bold) fg |= 8;
  if (c.attrs.reverse) {
    uint8_t bright = fg & 8;
    std::swap(fg, bg);
    fg = static_cast<uint8_t>((fg & 7) | bright);
    bg &= 7;
  }
  out.attr = static_cast<uint8_t>(bg << 4 | fg | (c.attrs.blink ? 0x80 : 0));
  return out;
}

Position ScreenModel::cursor() const {
  VTermPos p = impl_->pos();
  return Position{p.col + 1, p.row + 1};
}

std::string ScreenModel::row_text(int r) const {
  std::string s;
  s.reserve(80);
  for (int c = 1; c <= 80; ++c) s.push_back(static_cast<char>(cell(Position{c, r}).ch));
  return s;
}

}  // namespace platform
