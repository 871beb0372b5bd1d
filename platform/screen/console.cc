#include "platform/screen/console.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/screen/cp437.h"
#include "platform/screen/keys.h"
#include "platform/screen/terminal_view.h"

namespace platform {
namespace {

// Output waiting for the terminal beyond this size or this age is written at once, so that the
// SysOp watches a long scan as it goes.
constexpr size_t kFlushAt = 16 * 1024;
constexpr int64_t kFlushAfterMs = 50;
// How long a write may wait for a terminal that takes no output before the output is dropped.
constexpr int kWriteWaitMs = 5000;

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// For the flush age only: a clock with a resolution of a few milliseconds that costs nearly
// nothing, since it is read for every character shown.
int64_t coarse_now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

int rows_of(int fd) {
  winsize ws{};
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_row;
}

// The BIOS keeps rows minus one; only the DOS text modes' counts are taken.
int screen_rows(int in_fd, int out_fd) {
  int r = isatty(out_fd) == 1 ? rows_of(out_fd) : 0;
  if (r == 0 && in_fd >= 0 && isatty(in_fd) == 1) r = rows_of(in_fd);
  return r == 25 || r == 43 || r == 50 || r == 60 ? r : 25;
}

class TerminalConsole;

// Live consoles, so that an ending through exit() still gives the terminal back.
std::array<TerminalConsole*, 8> g_live{};
bool g_at_exit_registered = false;

// Without any locale setting the screen shows code page 437 bytes, which a UTF-8 terminal cannot
// show; the SysOp is told how to get the glyphs once the terminal is given back.
bool g_locale_note_due = false;
constexpr std::string_view kLocaleNote =
    "Note: no locale is set (LANG), so the local screen showed code page 437 bytes;\n"
    "on a UTF-8 terminal, run the door with LANG=C.UTF-8 to see its line drawing.\n";

void say_locale_note() {
  if (!g_locale_note_due) return;
  g_locale_note_due = false;
  if (isatty(STDERR_FILENO) == 1)
    (void)!write(STDERR_FILENO, kLocaleNote.data(), kLocaleNote.size());
}

void restore_at_exit() {
  restore_all_consoles();
  say_locale_note();
}

class TerminalConsole final : public Console {
 public:
  TerminalConsole(int in_fd, int out_fd)
      : in_fd_(in_fd),
        out_fd_(out_fd),
        model_(screen_rows(in_fd, out_fd)),
        in_tty_(in_fd >= 0 && isatty(in_fd) == 1),
        out_tty_(out_fd >= 0 && isatty(out_fd) == 1),
        decoder_(KeyDecoderOptions{.lf_is_enter = !in_tty_, .utf8 = in_tty_ && locale_is_utf8()}) {
    if (in_tty_ && tcgetattr(in_fd_, &in_saved_) != 0) in_tty_ = false;
    if (out_tty_ && tcgetattr(out_fd_, &out_saved_) != 0) out_tty_ = false;
    // A terminal shorter than the model shows it through a view that keeps the status bar on
    // its last row; the model's own terminal output then only tells that something changed.
    const int terminal_rows = out_tty_ ? rows_of(out_fd_) : 0;
    if (terminal_rows >= 2 && terminal_rows < model_.rows())
      view_ = std::make_unique<TerminalView>(terminal_rows, locale_is_utf8());
    if (out_fd_ >= 0) model_.set_echo(view_ ? &changes_ : &out_, locale_is_utf8());
    if (out_tty_ && !locale_is_set()) g_locale_note_due = true;
    enlist();
    take_terminal();
    if (view_) {
      changes_ = "\x1b[2J";  // the first flush draws the whole view
    } else {
      // The model starts blank with the cursor home; so must the terminal.
      out_ += "\x1b[0m\x1b[2J";
      out_ += model_.terminal_state();
    }
  }
  ~TerminalConsole() override {
    restore();
    for (auto& p : g_live)
      if (p == this) p = nullptr;
    say_locale_note();
  }

  void put(std::byte c) override {
    model_.feed(std::span<const std::byte>(&c, 1));
    flush_when_full();
  }
  void put_text(std::string_view cp437) override {
    model_.feed(std::as_bytes(std::span(cp437)));
    flush_when_full();
  }
  void direct(std::string_view text) override {
    model_.direct(text, attr_);
    flush_when_full();
  }
  void set_colour(uint8_t foreground, uint8_t background) override {
    attr_ = static_cast<uint8_t>((background & 7) << 4 | (foreground & 15));
  }
  void set_window(int top, int bottom) override { model_.set_window(top, bottom); }
  Position cursor() const override { return model_.cursor(); }
  void move_to(Position p) override { model_.move_to(p); }
  void delete_line() override { model_.delete_line(); }
  void delete_line_at(int row, Position then) override { model_.delete_line_at(row, then); }
  int rows() const override { return model_.rows(); }
  const ScreenModel& screen() const override { return model_; }
  int program_in_fd() const override { return in_tty_ ? in_fd_ : -1; }
  int program_out_fd() const override { return out_fd_; }

  std::optional<Key> key() override {
    flush();  // the SysOp sees everything before the door looks for a key
    if (auto k = decoder_.next()) return k;
    read_keys();
    decoder_.advance(now_ms());
    if (in_ended_) decoder_.finish();
    return decoder_.next();
  }

  void flush() override {
    last_flush_ms_ = coarse_now_ms();
    if (view_ && !changes_.empty() && out_fd_ >= 0) {
      // The view is redrawn from the model; only the bells pass on as they were sent.
      size_t bells = static_cast<size_t>(std::count(changes_.begin(), changes_.end(), '\a'));
      changes_.clear();
      out_ += view_->update(model_);
      out_.append(bells, '\a');
    }
    size_t done = 0;
    while (out_fd_ >= 0 && done < out_.size()) {
      ssize_t n = write(out_fd_, out_.data() + done, out_.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p{out_fd_, POLLOUT, 0};
        if (poll(&p, 1, kWriteWaitMs) <= 0) break;
      } else {
        out_fd_ = -1;  // the terminal is gone; the model goes on alone
        model_.set_echo(nullptr, false);
      }
    }
    out_.clear();
  }

  void restore() override {
    if (!taken_) {
      flush();
      return;
    }
    if (view_) flush();  // the view's last drawing before the terminal goes back
    if (out_fd_ >= 0 && view_) {
      out_ += "\x1b[0m";  // the view never sets a scroll region; the cursor is in place
    } else if (out_fd_ >= 0) {
      Position p = model_.cursor();
      out_ += "\x1b[0m\x1b[r\x1b[" + std::to_string(p.row) + ";" + std::to_string(p.col) + "H";
    }
    flush();
    if (out_tty_) tcsetattr(out_fd_, TCSANOW, &out_saved_);
    if (in_tty_) tcsetattr(in_fd_, TCSANOW, &in_saved_);
    taken_ = false;
  }

  void resume() override {
    if (taken_) return;
    take_terminal();
    if (view_) {
      // Another program has written to the terminal: the view is drawn afresh.
      view_->invalidate();
      changes_ += "\x1b[2J";
    } else if (out_fd_ >= 0) {
      out_ += model_.terminal_state();
    }
  }

 private:
  void enlist() {
    for (auto& p : g_live) {
      if (p == nullptr) {
        p = this;
        break;
      }
    }
    if (!g_at_exit_registered) {
      g_at_exit_registered = true;
      std::atexit(restore_at_exit);
    }
  }

  void take_terminal() {
    if (in_tty_) {
      termios raw = in_saved_;
      cfmakeraw(&raw);  // no echo, no signal keys, no flow control keys, CR stays CR
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      tcsetattr(in_fd_, TCSANOW, &raw);
    }
    if (out_tty_) {
      // The model's LF moves down only; the terminal must not add a CR.
      termios t{};
      if (tcgetattr(out_fd_, &t) == 0) {
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(out_fd_, TCSANOW, &t);
      }
    }
    taken_ = true;
  }

  void flush_when_full() {
    const size_t pending = out_.size() + changes_.size();
    if (pending >= kFlushAt || (pending != 0 && coarse_now_ms() - last_flush_ms_ >= kFlushAfterMs))
      flush();
  }

  void read_keys() {
    if (in_fd_ < 0 || in_ended_) return;
    pollfd p{in_fd_, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r <= 0) return;
    if ((p.revents & POLLIN) == 0) {
      in_ended_ = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      return;
    }
    std::array<uint8_t, 256> buf{};
    ssize_t n = read(in_fd_, buf.data(), buf.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      in_ended_ = true;  // end of the script, or the terminal hung up
      return;
    }
    int64_t t = now_ms();
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(buf[static_cast<size_t>(i)], t);
  }

  int in_fd_;
  int out_fd_;
  ScreenModel model_;
  bool in_tty_;
  bool out_tty_;
  termios in_saved_{};
  termios out_saved_{};
  bool taken_ = false;
  bool in_ended_ = false;
  std::string out_;
  std::unique_ptr<TerminalView> view_;  // only on a terminal shorter than the model
  std::string changes_;                 // with a view: what the model did since the last flush
  KeyDecoder decoder_;
  uint8_t attr_ = 0x07;
  int64_t last_flush_ms_ = coarse_now_ms();
};

}  // namespace

void restore_all_consoles() {
  for (auto* p : g_live)
    if (p != nullptr) p->restore();
}

std::unique_ptr<Console> make_console(int in_fd, int out_fd) {
  return std::make_unique<TerminalConsole>(in_fd, out_fd);
}

}  // namespace platform
