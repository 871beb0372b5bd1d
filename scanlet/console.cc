#include "scanlet/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#include "platform/screen/cp437.h"
#include "scanlet/plain_run.h"

namespace scanlet {
namespace {

// PC colour numbers 0-7 to ANSI colour numbers (the PC puts blue at 1, ANSI red).
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

bool is_control(uint8_t c) { return c < 0x20 || c == 0x7F; }

// The length of the well-formed UTF-8 character that `s` starts with (1 for ASCII), or 0 when
// it does not start with one.
size_t utf8_length(std::string_view s) {
  const auto b = [&s](size_t i) { return static_cast<uint8_t>(s[i]); };
  const auto tail = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const uint8_t c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return tail(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!tail(1) || !tail(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!tail(1) || !tail(2) || !tail(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

// Where the signal handler finds the terminal modes to put back.
volatile sig_atomic_t g_restore_armed = 0;
int g_restore_fd = -1;
termios g_restore_modes{};
constexpr int kRestoreSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE};

void restore_and_reraise(int sig) {
  if (g_restore_armed) tcsetattr(g_restore_fd, TCSANOW, &g_restore_modes);
  signal(sig, SIG_DFL);
  raise(sig);
}

// The UTF-8 form of each code page 437 byte, made once.
struct Utf8Table {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<uint8_t, 256> size{};
  template <typename Glyph>
  explicit Utf8Table(Glyph glyph) {
    for (int c = 0; c < 256; ++c) {
      std::string u;
      platform::append_utf8(u, glyph(static_cast<uint8_t>(c)));
      std::copy(u.begin(), u.end(), bytes[static_cast<size_t>(c)].begin());
      size[static_cast<size_t>(c)] = static_cast<uint8_t>(u.size());
    }
  }
  void append(std::string& out, uint8_t c) const { out.append(bytes[c].data(), size[c]); }
};

const Utf8Table& text_utf8() {
  static const Utf8Table table([](uint8_t c) { return platform::cp437_to_unicode(c); });
  return table;
}

const Utf8Table& glyph_utf8() {
  static const Utf8Table table(
      [](uint8_t c) { return c == 0 ? U' ' : platform::cp437_to_unicode(c); });
  return table;
}

// Appends cp437 as UTF-8: the bytes `plain` accepts go as they are, a run at a time; the others
// as the table gives them.
template <typename Plain>
void append_utf8_runs(std::string& out, std::string_view cp437, Plain plain,
                      const Utf8Table& table) {
  size_t i = 0;
  while (i < cp437.size()) {
    size_t j = i + plain_run(cp437.substr(i));
    while (j < cp437.size() && plain(static_cast<uint8_t>(cp437[j]))) ++j;
    out.append(cp437.data() + i, j - i);
    if (j < cp437.size()) table.append(out, static_cast<uint8_t>(cp437[j++]));
    i = j;
  }
}

}  // namespace

void OutputEncoder::text(std::string& out, std::string_view cp437) const {
  if (options_.utf8 && std::any_of(cp437.begin(), cp437.end(),
                                   [](char c) { return static_cast<uint8_t>(c) >= 0x80; }))
    append_utf8_runs(
        out, cp437, [](uint8_t c) { return c < 0x80; }, text_utf8());
  else
    out += cp437;
}

void OutputEncoder::glyphs(std::string& out, std::string_view cp437) const {
  if (!options_.utf8) {
    const size_t at = out.size();
    out += cp437;
    for (size_t i = at + plain_run(cp437); i < out.size(); ++i)
      if (is_control(static_cast<uint8_t>(out[i]))) out[i] = '?';
    return;
  }
  append_utf8_runs(
      out, cp437, [](uint8_t c) { return c >= 0x20 && c < 0x7F; }, glyph_utf8());
}

void OutputEncoder::name(std::string& out, std::string_view host_name) const {
  if (!options_.utf8) {
    for (char ch : host_name) out.push_back(is_control(static_cast<uint8_t>(ch)) ? '?' : ch);
    return;
  }
  // A UTF-8 terminal takes a lone byte 0x80-0x9F as a C1 control (0x9B starts a command): the
  // name's UTF-8 characters go as they are, its other bytes are code page 437 like the text.
  for (size_t i = 0; i < host_name.size();) {
    const size_t n = utf8_length(host_name.substr(i));
    if (n <= 1) {
      const auto c = static_cast<uint8_t>(host_name[i++]);
      if (is_control(c))
        out.push_back('?');
      else
        platform::append_utf8(out, platform::cp437_to_unicode(c));
      continue;
    }
    // U+0080-U+009F written out in UTF-8 are the same C1 controls.
    const bool c1 = n == 2 && static_cast<uint8_t>(host_name[i]) == 0xC2 &&
                    static_cast<uint8_t>(host_name[i + 1]) < 0xA0;
    if (c1)
      out.push_back('?');
    else
      out.append(host_name.substr(i, n));
    i += n;
  }
}

void OutputEncoder::colour(std::string& out, uint8_t foreground, uint8_t background) {
  if (!options_.colour) return;
  if (background == 15) background = 7;
  if (foreground == fg_ && background == bg_) return;
  fg_ = foreground;
  bg_ = background;
  coloured_ = true;
  int fg = kPcToAnsi[foreground & 7] + ((foreground & 8) ? 90 : 30);
  int bg = kPcToAnsi[background & 7] + 40;
  out += "\x1b[0;";
  if (foreground & 0x80) out += "5;";
  // Both numbers have two digits: 30-37 or 90-97, and 40-47.
  const char tail[] = {static_cast<char>('0' + fg / 10), static_cast<char>('0' + fg % 10), ';',
                       static_cast<char>('0' + bg / 10), static_cast<char>('0' + bg % 10), 'm'};
  out.append(tail, sizeof tail);
}

void OutputEncoder::clear(std::string& out) const {
  if (options_.clear) out += "\x1b[2J\x1b[H";
}

void OutputEncoder::finish(std::string& out) {
  if (coloured_) out += "\x1b[0m";
  coloured_ = false;
  fg_ = bg_ = -1;
}

TtyTerminal::TtyTerminal(int in_fd, int out_fd, OutputOptions options)
    : in_fd_(in_fd), out_fd_(out_fd), encoder_(options) {
  if (isatty(in_fd_) && tcgetattr(in_fd_, &saved_) == 0) {
    termios raw = saved_;
    // Keys without echo and without signals (Ctrl-C arrives as the byte 3); output untouched.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_restore_fd = in_fd_;
    g_restore_modes = saved_;
    g_restore_armed = 1;
    for (int sig : kRestoreSignals) signal(sig, restore_and_reraise);
    raw_ = tcsetattr(in_fd_, TCSAFLUSH, &raw) == 0;
  }
}

TtyTerminal::~TtyTerminal() { finish(); }

void TtyTerminal::text(std::string_view cp437) {
  encoder_.text(pending_, cp437);
  maybe_flush();
}

void TtyTerminal::glyphs(std::string_view cp437) {
  encoder_.glyphs(pending_, cp437);
  maybe_flush();
}

void TtyTerminal::plain_glyphs(std::string_view ascii) {
  pending_.append(ascii);
  maybe_flush();
}

void TtyTerminal::name(std::string_view host_name) {
  encoder_.name(pending_, host_name);
  maybe_flush();
}

void TtyTerminal::colour(uint8_t foreground, uint8_t background) {
  encoder_.colour(pending_, foreground, background);
}

void TtyTerminal::clear() { encoder_.clear(pending_); }

bool TtyTerminal::wait_byte(int timeout_ms, uint8_t& byte) {
  pollfd p{in_fd_, POLLIN, 0};
  for (;;) {
    int r = poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ssize_t n = ::read(in_fd_, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    return n == 1;
  }
}

std::optional<uint8_t> TtyTerminal::key() {
  // Once no key can come there is nothing to wait for, so the output need not go out yet.
  if (input_ended_) return std::nullopt;
  flush();
  uint8_t c = 0;
  if (!wait_byte(-1, c)) {
    input_ended_ = true;
    return std::nullopt;
  }
  if (raw_ && c == 27) {
    // A function or cursor key is one key: its sequence arrives within about 250 ms.
    uint8_t next = 0;
    if (wait_byte(250, next) && (next == '[' || next == 'O')) {
      while (wait_byte(250, next) && !(next >= 0x40 && next <= 0x7E)) {
      }
    }
  }
  return c;
}

void TtyTerminal::maybe_flush() {
  if (pending_.size() >= 65536) flush();
}

void TtyTerminal::flush() {
  size_t done = 0;
  while (done < pending_.size()) {
    ssize_t n = ::write(out_fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the reader has gone; nothing more can be shown
    done += static_cast<size_t>(n);
  }
  pending_.clear();
}

void TtyTerminal::finish() {
  if (finished_) return;
  finished_ = true;
  encoder_.finish(pending_);
  flush();
  if (raw_) {
    tcsetattr(in_fd_, TCSAFLUSH, &saved_);
    raw_ = false;
  }
  if (g_restore_armed) {
    g_restore_armed = 0;
    for (int sig : kRestoreSignals) signal(sig, SIG_DFL);
  }
}

}  // namespace scanlet
