#include "platform/screen/screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace platform {
namespace {

void feed(ScreenModel& s, std::string_view bytes) {
  s.feed(std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
}

std::string trimmed(const ScreenModel& s, int row) {
  std::string t = s.row_text(row);
  return t.substr(0, t.find_last_not_of(' ') + 1);
}

TEST(ScreenModel, SgrGivesDosAttributes) {
  struct Case {
    std::string_view sgr;
    uint8_t attr;
  };
  const Case cases[] = {
      {"", 0x07},           {"\x1b[0m", 0x07},       {"\x1b[30;47m", 0x70},
      {"\x1b[31m", 0x04},   {"\x1b[32m", 0x02},      {"\x1b[33m", 0x06},
      {"\x1b[34m", 0x01},   {"\x1b[35m", 0x05},      {"\x1b[36m", 0x03},
      {"\x1b[37m", 0x07},   {"\x1b[1;30m", 0x08},    {"\x1b[0;1;33;44m", 0x1E},
      {"\x1b[1;31m", 0x0C}, {"\x1b[5;32;47m", 0xF2}, {"\x1b[7m", 0x70},
      {"\x1b[93m", 0x0E},   {"\x1b[1;37;41m", 0x4F}, {"\x1b[1;31m\x1b[0m", 0x07},
  };
  for (const auto& c : cases) {
    ScreenModel s(25);
    feed(s, c.sgr);
    feed(s, "X");
    Cell cell = s.cell({1, 1});
    EXPECT_EQ(cell.ch, 'X') << c.sgr.substr(1);
    EXPECT_EQ(cell.attr, c.attr) << c.sgr.substr(1);
  }
}

TEST(ScreenModel, EveryCodePageCharacterIsStoredAndReadBack) {
  ScreenModel s(25);
  std::string shown;
  for (int c = 1; c < 256; ++c) {
    if (c == 0x07 || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x1B) continue;
    shown.push_back(static_cast<char>(c));
  }
  feed(s, shown);
  std::string back = s.row_text(1) + s.row_text(2) + s.row_text(3) + s.row_text(4);
  EXPECT_EQ(back.substr(0, shown.size()), shown);
  // 249 characters: three full rows and 9 on the fourth.
  EXPECT_EQ(s.cursor(), (Position{10, 4}));
}

TEST(ScreenModel, ControlBytes) {
  ScreenModel s(25);
  feed(s, std::string_view("ab\0c\x07"
                           "d\bD\r>\n\tT",
                           13));
  EXPECT_EQ(trimmed(s, 1), ">bcD");  // NUL and BEL leave no mark; BS steps back; CR goes home
  EXPECT_EQ(trimmed(s, 2), std::string(8, ' ') + "T");  // LF goes down only; HT to column 9
}

TEST(ScreenModel, WritingColumn80WrapsAtOnce) {
  ScreenModel s(25);
  feed(s, std::string(80, 'x'));
  EXPECT_EQ(s.cursor(), (Position{1, 2}));
  feed(s, "\r");  // a VT terminal would still be on row 1 here
  EXPECT_EQ(s.cursor(), (Position{1, 2}));

  feed(s, "\x1b[25;1H" + std::string(80, 'y'));  // the last row scrolls the screen up
  EXPECT_EQ(s.cursor(), (Position{1, 25}));
  EXPECT_EQ(s.row_text(24), std::string(80, 'y'));
  EXPECT_EQ(s.row_text(1), std::string(80, ' '));
}

TEST(ScreenModel, CursorMovementAndErase) {
  ScreenModel s(25);
  struct Step {
    std::string_view bytes;
    Position at;
  };
  const Step steps[] = {
      {"\x1b[5;10H", {10, 5}},   {"\x1b[2A", {10, 3}}, {"\x1b[3C", {13, 3}},
      {"\x1b[B", {13, 4}},       {"\x1b[4D", {9, 4}},  {"\x1b[s", {9, 4}},
      {"\x1b[20;70f", {70, 20}}, {"\x1b[u", {9, 4}},   {"\x1b[H", {1, 1}},
      {"\x1b[99;99H", {80, 25}},
  };
  for (const auto& st : steps) {
    feed(s, st.bytes);
    EXPECT_EQ(s.cursor(), st.at) << st.bytes.substr(1);
  }

  feed(s, "\x1b[3;1HHello, world\x1b[3;6H\x1b[K");
  EXPECT_EQ(trimmed(s, 3), "Hello");
  feed(s, "\x1b[10;10H\x1b[2J");  // the ANSI driver homes the cursor when it clears
  EXPECT_EQ(trimmed(s, 3), "");
  EXPECT_EQ(s.cursor(), (Position{1, 1}));
}

TEST(ScreenModel, SequencesSplitAcrossFeeds) {
  ScreenModel s(25);
  for (char c : std::string_view("\x1b[1;32mG")) feed(s, std::string_view(&c, 1));
  EXPECT_EQ(s.cell({1, 1}).ch, 'G');
  EXPECT_EQ(s.cell({1, 1}).attr, 0x0A);
}

TEST(ScreenModel, ScrollRegionAndDeleteLineKeepTheStatusRow) {
  ScreenModel s(25);
  s.move_to({1, 25});
  s.direct("STATUS", 0x1E);
  s.set_window(1, 24);
  EXPECT_EQ(s.window_top(), 1);
  EXPECT_EQ(s.window_bottom(), 24);
  EXPECT_EQ(s.cursor(), (Position{7, 25}));  // setting the window leaves the cursor alone
  s.move_to({1, 1});
  for (int i = 1; i <= 24; ++i) feed(s, "line " + std::to_string(i) + (i < 24 ? "\r\n" : ""));

  s.move_to({1, 1});
  s.delete_line();
  EXPECT_EQ(trimmed(s, 1), "line 2");
  EXPECT_EQ(trimmed(s, 23), "line 24");
  EXPECT_EQ(trimmed(s, 24), "");
  EXPECT_EQ(trimmed(s, 25), "STATUS");
  EXPECT_EQ(s.cell({1, 25}).attr, 0x1E);

  s.move_to({1, 24});
  feed(s, "last\r\nnext");  // LF on the window's bottom row scrolls the window only
  EXPECT_EQ(trimmed(s, 22), "line 24");
  EXPECT_EQ(trimmed(s, 23), "last");
  EXPECT_EQ(trimmed(s, 24), "next");
  EXPECT_EQ(trimmed(s, 25), "STATUS");

  s.set_window(1, 25);
  EXPECT_EQ(s.window_bottom(), 25);
  s.set_window(10, 5);  // no such window: the old one stays
  EXPECT_EQ(s.window_top(), 1);
  EXPECT_EQ(s.window_bottom(), 25);
}

TEST(ScreenModel, ASequenceOfMoreThanSixteenNumbersKeepsSixteen) {
  ScreenModel s(25);
  std::string echo;
  s.set_echo(&echo, true);
  // Digits after the sixteenth ';' run on into the sixteenth number, here 5 (blink).
  const std::string sgr = "\x1b[31" + std::string(20, ';') + "5m";
  feed(s, sgr + "X");
  EXPECT_EQ(s.cell({1, 1}).attr, 0x87);
  EXPECT_EQ(echo, sgr + "X");
}

TEST(ScreenModel, OnlyTheAnsiDriversSequencesAreObeyed) {
  ScreenModel s(25);
  std::string echo;
  s.set_echo(&echo, true);
  feed(s, "\x1b[5;10r\x1b[?25l\x1b[6n\x1b[>c\x1b]0;T\x07.");
  EXPECT_EQ(s.window_top(), 1);
  EXPECT_EQ(s.window_bottom(), 25);
  // A lone ESC is a glyph, so an OSC becomes visible text and reaches no terminal.
  EXPECT_EQ(trimmed(s, 1), "\x1b]0;T.");
  EXPECT_EQ(echo, "\xe2\x86\x90]0;T\x07.");
}

TEST(ScreenModel, DirectOutputKeepsTheAnsiColours) {
  ScreenModel s(25);
  feed(s, "\x1b[1;36mA");
  s.direct("B\x1b[0m", 0x9E);  // no ANSI interpretation: ESC is a glyph
  feed(s, "C");
  EXPECT_EQ(trimmed(s, 1), "AB\x1b[0mC");
  EXPECT_EQ(s.cell({1, 1}).attr, 0x0B);
  EXPECT_EQ(s.cell({2, 1}).attr, 0x9E);
  EXPECT_EQ(s.cell({3, 1}).attr, 0x9E);
  EXPECT_EQ(s.cell({7, 1}).attr, 0x0B);

  // A long run wraps at column 80 as the same characters written one at a time do.
  const std::string text = std::string(70, 'x') + "\x1b[0m\x01" + std::string(30, 'y') + "\r\nz";
  ScreenModel whole(25), each(25);
  whole.direct(text, 0x1E);
  for (char c : text) each.direct(std::string_view(&c, 1), 0x1E);
  EXPECT_EQ(whole.cursor(), each.cursor());
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(whole.row_text(r), each.row_text(r)) << r;
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(whole.cell({c, r}).attr, each.cell({c, r}).attr);
  }
}

TEST(ScreenModel, EchoForATerminal) {
  ScreenModel s(25);
  std::string utf8, raw;
  s.set_echo(&utf8, true);
  feed(s, "\x1b[1;33m\xc9\xcd\xbb \x01\x7f\x07");
  EXPECT_EQ(utf8, "\x1b[1;33m\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 \xe2\x98\xba\xe2\x8c\x82\x07");
  ScreenModel r(25);
  r.set_echo(&raw, false);
  feed(r, "\xc9\xcd\xbb \x01\x7f");
  EXPECT_EQ(raw, "\xc9\xcd\xbb ??");

  std::string wrap;
  s.set_echo(&wrap, true);
  s.move_to({79, 5});
  feed(s, "ab");  // the terminal wraps with the model
  EXPECT_EQ(wrap, "\x1b[5;79Hab\r\n");

  // A terminal fed with the echo shows the model's screen.
  ScreenModel watcher(25);
  watcher.feed_utf8(utf8 + wrap);
  EXPECT_EQ(watcher.row_text(1), s.row_text(1));
  EXPECT_EQ(watcher.cell({1, 1}).attr, 0x0E);
  EXPECT_EQ(watcher.cursor(), s.cursor());
}

TEST(ScreenModel, TerminalStateRebuildsWindowCursorAndPen) {
  ScreenModel s(25);
  s.set_window(2, 20);
  feed(s, "\x1b[7;9H\x1b[1;5;31;44m");
  std::string state = s.terminal_state();
  ScreenModel copy(25);
  copy.feed_utf8(state + "Z");
  EXPECT_EQ(copy.cell({9, 7}).ch, 'Z');
  EXPECT_EQ(copy.cell({9, 7}).attr, 0x9C);
  copy.feed_utf8(std::string(30, '\n'));
  EXPECT_EQ(copy.cursor().row, 20);  // the window holds the cursor
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A text fed in one piece leaves the screen, cursor and echo exactly as the same bytes fed one
// at a time: runs of plain characters are taken together.
// The status-row guard's one step does what its three operations do: cells, cursor, echo, and
// the numbers a following sequence that ends early reads.
TEST(ScreenModel, DeletingALineAtARowIsMovingDeletingAndMovingBack) {
  struct Case {
    int row;
    Position then;
  };
  const Case cases[] = {{1, {1, 23}},  {1, {37, 24}}, {5, {80, 1}},  {24, {2, 2}},
                        {25, {1, 25}}, {0, {0, 0}},   {40, {99, 40}}};
  for (const Case& c : cases) {
    ScreenModel one(25), three(25);
    std::string one_echo, three_echo;
    for (ScreenModel* s : {&one, &three}) {
      s->set_window(1, 24);
      for (int i = 1; i <= 24; ++i)
        feed(*s, "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) +
                     (i < 24 ? "\r\n" : ""));
    }
    one.set_echo(&one_echo, true);
    three.set_echo(&three_echo, true);
    one.delete_line_at(c.row, c.then);
    three.move_to({1, c.row});
    three.delete_line();
    three.move_to(c.then);
    for (ScreenModel* s : {&one, &three}) feed(*s, "\x1b[;1mX\x1b[mY");
    EXPECT_EQ(one_echo, three_echo) << c.row;
    EXPECT_EQ(one.cursor(), three.cursor()) << c.row;
    for (int r = 1; r <= 25; ++r) {
      EXPECT_EQ(one.row_text(r), three.row_text(r)) << c.row << " row " << r;
      for (int col = 1; col <= 80; ++col)
        ASSERT_EQ(one.cell({col, r}).attr, three.cell({col, r}).attr) << c.row << " " << r;
    }
  }
}

TEST(ScreenModel, FeedingInOnePieceIsFeedingByteByByte) {
  const std::string long_line(200, 'x');
  // Lines ended with CR LF that stop short of column 80, and one that fills it (and wraps).
  const std::string row_lines = std::string(79, 'y') + "\r\n" + std::string(80, 'z') + "\r\n";
  // The longest sequence the driver reads, and one byte more.
  const std::string longest = "\x1b[" + std::string(31, '1') + ";m 32 bytes of numbers";
  const std::string too_long = "\x1b[" + std::string(32, '1') + ";m 33 bytes of numbers";
  const std::string_view texts[] = {
      longest,
      too_long,
      "seventeen glyphs!\x01 a control in the last sixteen\x02",
      "\x1b[12;\r a sequence broken by a control, and one cut off at the end \x1b[3",
      "Hello, world\r\n",
      long_line,
      row_lines,
      "\x1b[1;70Habcdefghijklmnopqrstuvwxyz",  // wraps at column 80 mid-run
      "\x1b[1;80HZ after the last column",     // starts in column 80
      "\x1b[31mred\x1b[0m plain \x1b[5;33mblink\x1b[s\x1b[10;10Hmoved\x1b[uback",
      "\x1b[2J\x1b[24;1Hbottom row text that runs on past the end of the screen row to scroll",
      "tab\there\bback\a bell \x1b[99x dropped \x1bX esc glyph \x7f del \xb0\xb1\xb2 high",
      "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17m too long a sequence",
  };
  for (bool utf8 : {true, false}) {
    for (std::string_view text : texts) {
      ScreenModel whole(25), bytes(25);
      std::string whole_echo, bytes_echo;
      whole.set_echo(&whole_echo, utf8);
      bytes.set_echo(&bytes_echo, utf8);
      whole.set_window(1, 24);
      bytes.set_window(1, 24);
      std::string all;
      for (int i = 0; i < 30; ++i) all += text;  // enough to scroll the window
      feed(whole, all);
      for (char c : all) feed(bytes, std::string_view(&c, 1));
      EXPECT_EQ(whole_echo, bytes_echo) << text;
      EXPECT_EQ(whole.cursor(), bytes.cursor()) << text;
      for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(whole.row_text(r), bytes.row_text(r)) << text << " row " << r;
        for (int c = 1; c <= 80; ++c)
          ASSERT_EQ(whole.cell({c, r}).attr, bytes.cell({c, r}).attr) << text << " " << r << c;
      }
    }
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Door output of every kind the model takes (text, code page 437 bytes, controls, sequences with
// all sorts of numbers, direct output, windows, cursor moves, deleted lines): a terminal fed
// with the echo shows the model's cells, cursor and pen throughout.
TEST(ScreenModel, ATerminalFedTheEchoShowsTheModel) {
  std::minstd_rand rng(20);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto token = [&] {
    std::string s;
    switch (pick(8)) {
      case 0:
      case 1:
        for (int i = pick(120); i > 0; --i) s.push_back(static_cast<char>(0x20 + pick(95)));
        return s;
      case 2:
        for (int i = pick(6); i > 0; --i) s.push_back(static_cast<char>(pick(256)));
        return s;
      case 3: {
        const std::string_view controls[] = {"\r", "\n", "\r\n", "\b", "\t", "\a", "\x1b", "\x1bX"};
        return std::string(controls[pick(8)]);
      }
      default: {
        // 2^31 + 4 and 2^31 + 38: a terminal reads a number with bit 31 set as one followed
        // by ':'.
        static constexpr long kNumbers[] = {
            0,  1,  2,  4,  5,  7,  22, 25, 27,  30,  33,   37,          38,         39,
            40, 44, 47, 48, 49, 90, 97, 99, 100, 255, 1000, 2147483652L, 2147483686L};
        s = "\x1b[";
        for (int i = pick(4); i > 0; --i) {
          if (pick(6) != 0) s += std::to_string(kNumbers[pick(std::size(kNumbers))]);
          if (i > 1) s += ";";
        }
        s.push_back("ABCDHfJKmsuMr"[pick(13)]);
        return s;
      }
    }
  };
  for (int round = 0; round < 60; ++round) {
    const int rows = round % 3 == 0 ? 43 : 25;
    ScreenModel model(rows);
    std::string echo;
    model.set_echo(&echo, true);
    ScreenModel terminal(rows);
    terminal.feed_utf8(model.terminal_state());
    std::string fed;
    for (int step = 0; step < 80; ++step) {
      const std::string t = token();
      switch (pick(10)) {
        case 0:
          model.direct(t, static_cast<uint8_t>(pick(256)));
          break;
        case 1:
          model.set_window(pick(rows) + 1, pick(rows + 2));
          break;
        case 2:
          model.move_to({pick(84) - 1, pick(rows + 3) - 1});
          break;
        case 3:
          model.delete_line();
          break;
        default:
          feed(model, t);
          fed += t;
          break;
      }
      terminal.feed_utf8(echo);
      echo.clear();
      ASSERT_EQ(terminal.cursor(), model.cursor()) << "round " << round << " after " << fed;
      for (int r = 1; r <= rows; ++r) {
        ASSERT_EQ(terminal.row_text(r), model.row_text(r)) << "round " << round << " row " << r;
        for (int c = 1; c <= 80; ++c)
          ASSERT_EQ(terminal.cell({c, r}).attr, model.cell({c, r}).attr)
              << "round " << round << " at " << c << "," << r;
      }
    }
    ScreenModel rebuilt(rows);
    rebuilt.feed_utf8(model.terminal_state() + "Z");
    terminal.feed_utf8("Z");
    EXPECT_EQ(rebuilt.cell(model.cursor()).attr, terminal.cell(model.cursor()).attr);
  }
}

}  // namespace
}  // namespace platform
