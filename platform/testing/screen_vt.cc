// The VT terminal that ScreenModel::feed_utf8() makes of a screen model, on libvterm's whole
// screen: the reference terminal of the tests that watch a console. Built into platform_vt
// only, so that the programs do without libvterm.
#include <vterm.h>

#include <utility>

#include "platform/cp437.h"
#include "platform/screen.h"

namespace platform {
namespace {

// ANSI colour numbers run black, red, green, yellow, blue, magenta, cyan, white; DOS colour
// numbers run black, blue, green, cyan, red, magenta, brown, light grey.
constexpr uint8_t kAnsiDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t dos_colour(const VTermColor& c, uint8_t fallback) {
  if ((c.type & VTERM_COLOR_DEFAULT_MASK) != 0 || !VTERM_COLOR_IS_INDEXED(&c)) return fallback;
  if (c.indexed.idx >= 16) return fallback;
  return static_cast<uint8_t>(kAnsiDos[c.indexed.idx & 7] | (c.indexed.idx & 8));
}

void discard_output(const char*, size_t, void*) {}

}  // namespace

class ScreenModel::VtTerminal final : public ScreenModel::Terminal {
 public:
  explicit VtTerminal(int rows) : vt_(vterm_new(rows, 80)) {
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, discard_output, nullptr);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~VtTerminal() override { vterm_free(vt_); }
  VtTerminal(const VtTerminal&) = delete;
  VtTerminal& operator=(const VtTerminal&) = delete;

  void feed(std::string_view utf8) override { vterm_input_write(vt_, utf8.data(), utf8.size()); }

  // A cell as a DOS screen would hold it.
  Cell cell(Position p) const override {
    Cell out;
    VTermScreenCell c{};
    if (!vterm_screen_get_cell(screen_, VTermPos{p.row - 1, p.col - 1}, &c)) return out;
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

  Position cursor() const override {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return Position{p.col + 1, p.row + 1};
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

void ScreenModel::feed_utf8(std::string_view utf8) {
  if (terminal_ == nullptr) terminal_ = std::make_unique<VtTerminal>(rows());
  terminal_->feed(utf8);
}

}  // namespace platform
