// The VT terminal that ScreenModel::feed_utf8() makes of a screen model, on libvterm's whole
// screen: the reference terminal of the tests that watch a console. Built into platform_vt
// only, so that the programs do without libvterm.
#include <vterm.h>

#include "platform/screen/cp437.h"
#include "platform/screen/screen.h"
#include "platform/screen/terminal_pen.h"

namespace platform {
namespace {

// A cell's colour as a pen holds it; only numbered colours have DOS numbers, so any other is
// left as the pen's default, which shows in the DOS default colour.
PenColour pen_colour(const VTermColor& c) {
  PenColour out;
  if ((c.type & VTERM_COLOR_DEFAULT_MASK) != 0 || !VTERM_COLOR_IS_INDEXED(&c)) return out;
  out.kind = PenColour::Kind::indexed;
  out.index = c.indexed.idx;
  return out;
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
    TerminalPen pen;
    pen.bold = c.attrs.bold != 0;
    pen.blink = c.attrs.blink != 0;
    pen.reverse = c.attrs.reverse != 0;
    pen.fg = pen_colour(c.fg);
    pen.bg = pen_colour(c.bg);
    out.attr = pen.dos_attr();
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
