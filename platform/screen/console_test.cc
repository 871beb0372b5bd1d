/*
 * Runs the console against pseudo-terminals, a pipe and no descriptor at all, and compares what
 * comes out with the console's own screen model. Keys are typed at the master end of a
 * pseudo-terminal, the console works on the slave end, and its output is drained from the master.
 * The terminal modes are read before and after, to show that they are given back. The last test
 * drives FakeConsole through the same interface.
 */
#include "platform/screen/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/fake_console.h"

namespace platform {
namespace {

// A pseudo-terminal standing in for the SysOp's terminal; the test plays the terminal.
class Pty {
 public:
  explicit Pty(int rows = 25) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) ADD_FAILURE() << "openpty";
  }
  ~Pty() {
    close(master_);
    close(slave_);
  }
  int slave() const { return slave_; }
  // Everything the console has written so far.
  std::string drain() {
    std::string out;
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    // 200 ms of silence ends the drain, so output still held by the console must be flushed first.
    while (poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  void type(std::string_view keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  termios modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Sets LC_ALL for one test.
class Locale {
 public:
  explicit Locale(const char* value) {
    // The old value is copied because setenv() may invalidate the pointer that getenv() returned.
    if (const char* old = std::getenv("LC_ALL")) old_ = old;
    setenv("LC_ALL", value, 1);
  }
  ~Locale() {
    // A variable that was unset becomes unset again, not empty.
    if (old_) {
      setenv("LC_ALL", old_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }

 private:
  std::optional<std::string> old_;
};

void put(Console& c, std::string_view bytes) {
  for (char ch : bytes) c.put(static_cast<std::byte>(ch));
}

// Waits (without a deadline that matters) for the next key.
std::optional<Key> wait_key(Console& c) {
  // Gives up after about 5 seconds (500 tries, 10 ms apart). Calling key() repeatedly also moves
  // the decoder's clock on, which a lone ESC depends on.
  for (int i = 0; i < 500; ++i) {
    if (auto k = c.key()) return k;
    usleep(10000);
  }
  return std::nullopt;
}

// Compares the four flag words only; the control characters and line speeds take no part.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

// What the door does to its screen: a status bar, a window above it, colours, text that scrolls.
void door_screen(Console& c) {
  put(c, "\x1b[0;1;33;40m\x1b[2JWelcome \xc9\xcd\xbb \x01\r\n");
  // The bar is drawn before set_window() shuts the last row out of the scrolling region.
  c.move_to({1, c.rows()});
  c.set_colour(14, 1);
  c.direct("  DVN 1.40   Local  ");
  c.set_colour(15, 0);
  c.set_window(1, c.rows() - 1);
  c.move_to({1, 2});
  for (int i = 0; i < 30; ++i) put(c, "\x1b[36mline " + std::to_string(i) + "\r\n");
  c.move_to({1, 1});
  c.delete_line();
  // 80 of the 85 characters fill row 1 and five wrap to row 2, so model and terminal must agree on
  // wrapping.
  put(c, std::string(85, '\xb0'));
}

TEST(TerminalConsole, Utf8TerminalShowsTheModelsScreen) {
  Locale utf8("C.UTF-8");
  Pty pty;
  auto console = make_console(pty.slave(), pty.slave());
  door_screen(*console);
  console->flush();
  std::string shown = pty.drain();
  EXPECT_NE(shown.find("Welcome \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 \xe2\x98\xba"),
            std::string::npos);
  EXPECT_EQ(shown.find("\xc9\xcd"), std::string::npos);

  // A second model plays the terminal: fed only the bytes sent, it must reach the same text,
  // attributes and cursor.
  ScreenModel terminal(25);
  terminal.feed_utf8(shown);
  const ScreenModel& model = console->screen();
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(terminal.row_text(r), model.row_text(r)) << "row " << r;
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(terminal.cell({col, r}).attr, model.cell({col, r}).attr) << col << "," << r;
  }
  EXPECT_EQ(terminal.cursor(), model.cursor());
  EXPECT_EQ(model.row_text(25).substr(0, 20), "  DVN 1.40   Local  ");
  // Background 1 in the high four bits and foreground 14 give 0x1E.
  EXPECT_EQ(model.cell({1, 25}).attr, 0x1E);
  EXPECT_EQ(model.cell({1, 24}).attr, 0x0B);  // the ANSI colour outlives the direct colours
}

TEST(TerminalConsole, OtherTerminalsGetTheRawBytes) {
  Locale c("C");
  Pty pty;
  auto console = make_console(pty.slave(), pty.slave());
  put(*console, "A\xc9\xcd\xbb\x82\n");
  console->flush();
  std::string shown = pty.drain();
  // An LF without a CR before it shows that output processing is off on the terminal.
  EXPECT_NE(shown.find("A\xc9\xcd\xbb\x82\n"), std::string::npos);  // and LF stays LF
  EXPECT_EQ(shown.find("\xe2"), std::string::npos);
}

TEST(TerminalConsole, RowsFromTheWindowSize) {
  struct Case {
    int terminal_rows;
    int rows;
  };
  // Counts other than 25, 43, 50 and 60 fall back to 25; a window size of 0 rows counts as
  // unknown.
  for (Case c : {Case{25, 25}, Case{43, 43}, Case{50, 50}, Case{60, 60}, Case{30, 25}, Case{24, 25},
                 Case{0, 25}}) {
    Pty pty(c.terminal_rows);
    auto console = make_console(pty.slave(), pty.slave());
    EXPECT_EQ(console->rows(), c.rows) << c.terminal_rows;
    EXPECT_EQ(console->screen().rows(), c.rows);
  }
  // A taller terminal scrolls only the rows the door has.
  Pty tall(30);
  auto console = make_console(tall.slave(), tall.slave());
  console->flush();
  // The exact start-up bytes: colours reset and screen cleared, then the model's window, cursor
  // and pen.
  EXPECT_EQ(tall.drain(), "\x1b[0m\x1b[2J\x1b[1;25r\x1b[1;1H\x1b[0m");

  // The output terminal decides; the keyboard's is the fallback.
  Pty keyboard(50);
  Pty screen(43);
  // Each temporary console is destroyed at the end of its statement, so the keyboard terminal is
  // given back before the next one takes it.
  EXPECT_EQ(make_console(keyboard.slave(), screen.slave())->rows(), 43);
  EXPECT_EQ(make_console(keyboard.slave(), -1)->rows(), 50);
  EXPECT_EQ(make_console(-1, -1)->rows(), 25);
}

TEST(TerminalConsole, RawKeysAndTheTerminalGivenBack) {
  Pty pty;
  termios before = pty.modes();
  auto console = make_console(pty.slave(), pty.slave());
  termios raw = pty.modes();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);

  EXPECT_FALSE(console->key());  // nothing typed: no wait
  // Ctrl-C, Enter, F1 and Page Down. Ctrl-C arrives as character 3 because raw mode turns signal
  // keys off; the last two have only scan codes.
  pty.type("\x03\r\x1bOP\x1b[6~");
  std::vector<Key> keys;
  while (keys.size() < 4) {
    auto k = wait_key(*console);
    ASSERT_TRUE(k);
    keys.push_back(*k);
  }
  EXPECT_EQ(keys, (std::vector<Key>{{3, 0}, {13, 0}, {0, 0x3B}, {0, 0x51}}));
  // A lone ESC could still begin a sequence like those above, so it is awaited over repeated key()
  // calls.
  pty.type("\x1b");
  EXPECT_EQ(wait_key(*console), (Key{27, 0}));

  // Empties the terminal of earlier output, so that the exact comparison below sees only what
  // restore() sends.
  pty.drain();
  console->restore();
  EXPECT_TRUE(same_modes(pty.modes(), before));
  EXPECT_EQ(pty.drain(), "\x1b[0m\x1b[r\x1b[1;1H");

  console->resume();
  EXPECT_FALSE(same_modes(pty.modes(), before));
  console->flush();
  // resume() sends the model's state without clearing the screen.
  EXPECT_EQ(pty.drain(), "\x1b[1;25r\x1b[1;1H\x1b[0m");
  // Output after the terminal was given back still reaches it.
  console->restore();
  pty.drain();
  put(*console, "bye");
  // The terminal is already given back, so the destructor only flushes and adds no sequences after
  // the text.
  console.reset();
  EXPECT_TRUE(same_modes(pty.modes(), before));
  EXPECT_EQ(pty.drain(), "bye");
}

TEST(TerminalConsole, AnEndingThroughExitGivesTheTerminalBack) {
  Pty pty;
  termios before = pty.modes();
  // exit() must run in a child, or it would end the test program; the parent still holds the
  // pseudo-terminal and can read its modes.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With the object leaked, only the handler registered with atexit() can restore the modes.
    make_console(pty.slave(), pty.slave()).release();  // no destructor runs
    std::exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(same_modes(pty.modes(), before));
}

TEST(TerminalConsole, PipedBytesAreTheKeysUntilTheirEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto console = make_console(fds[0], -1);
  EXPECT_FALSE(console->key());  // an open pipe with nothing in it: no wait
  // LF alone and CR LF each give one Enter, and ESC [ A gives the Up key, scan code 0x48.
  std::string script = "Y\nn\r\n\x1b[A\x1b";
  ASSERT_EQ(write(fds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  // The end of the pipe settles the final ESC as a key, since nothing can follow it.
  close(fds[1]);
  std::vector<Key> keys;
  while (auto k = console->key()) keys.push_back(*k);
  EXPECT_EQ(keys, (std::vector<Key>{{'Y', 0}, {13, 0}, {'n', 0}, {13, 0}, {0, 0x48}, {27, 0}}));
  EXPECT_FALSE(console->key());
  close(fds[0]);
}

TEST(TerminalConsole, NoTerminalAtAll) {
  auto console = make_console(-1, -1);
  put(*console, "Hello\r\n");
  console->flush();
  EXPECT_EQ(console->screen().row_text(1).substr(0, 5), "Hello");
  EXPECT_EQ(console->cursor(), (Position{1, 2}));
  EXPECT_FALSE(console->key());
}

TEST(FakeConsole, ScriptedKeysAndTheModel) {
  FakeConsole c(43);
  EXPECT_EQ(c.rows(), 43);
  c.push_keys("ab");
  c.push_key({0, 0x48});
  EXPECT_EQ(c.key(), (Key{'a', 0}));
  EXPECT_EQ(c.key(), (Key{'b', 0}));
  EXPECT_EQ(c.key(), (Key{0, 0x48}));
  EXPECT_FALSE(c.key());

  c.set_colour(14, 1);
  EXPECT_EQ(c.direct_attr(), 0x1E);
  c.move_to({5, 43});
  c.direct("bar");
  EXPECT_EQ(c.screen().cell({5, 43}).attr, 0x1E);
  c.set_window(1, 42);
  c.move_to({1, 42});
  // The line end on row 42, the window's last, scrolls x up to row 41, while the bar on row 43
  // stays put.
  put(c, "x\r\ny");
  EXPECT_EQ(c.screen().row_text(41).substr(0, 1), "x");
  // Index 4 is column 5, where the bar was written.
  EXPECT_EQ(c.screen().row_text(43).substr(4, 3), "bar");
  c.restore();
  EXPECT_TRUE(c.restored());
}

}  // namespace
}  // namespace platform
