/*
 * Drives the terminal through ncurses: each list, notice or help page is a framed window on its
 * own panel, with a key loop that runs until the window is done. Windows nest by plain calls,
 * since a list's callback or the hot key may open another list before the outer loop goes on. A
 * stop signal only sets a flag, which the loops check after each read, so every open list ends in
 * turn. Text stays in code page 437, one byte to a screen cell, until it is drawn. The terminal
 * must already be taken over when the screen object is made.
 */
#include "omusered/curses_screen.h"

#include <curses.h>
#include <menu.h>
#include <panel.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

#include "omusered/lines.h"
#include "platform/cp437.h"
#include "platform/dosfiles.h"

namespace omusered {
namespace {

// Zero until a stop signal arrives, and never reset, so nested lists see it one after the other.
// The type is one a signal handler may write.
volatile std::sig_atomic_t g_stop_signal = 0;

// Does no more than store the number, because curses calls are not allowed inside a signal
// handler.
extern "C" void on_stop_signal(int sig) { g_stop_signal = sig; }

constexpr int kEsc = 27;
// The longest a read waits, in milliseconds, and so about the longest a stop signal goes
// unnoticed.
constexpr int kPollMs = 200;

std::string from_bytes(const std::vector<std::byte>& raw) {
  std::string s;
  s.reserve(raw.size());
  for (std::byte c : raw) s.push_back(static_cast<char>(c));
  return s;
}

// A framed window on a panel of its own; the panel goes when it does.
class Framed {
 public:
  // The height is held to LINES - 2 and the top row to 1 or below, which keeps the name and key
  // help rows free. On 24 lines a window 19 high starts at row 2. When no window can be made,
  // win() is null and the callers give up.
  Framed(int height, int width, std::string_view title) {
    height = std::clamp(height, 3, std::max(3, LINES - 2));
    width = std::clamp(width, 4, std::max(4, COLS));
    int y = std::max(1, (LINES - height) / 2);
    int x = std::max(0, (COLS - width) / 2);
    win_ = newwin(height, width, y, x);
    if (win_ == nullptr) return;
    panel_ = new_panel(win_);
    keypad(win_, TRUE);
    wtimeout(win_, kPollMs);
    box(win_, 0, 0);
    int tw = static_cast<int>(title.size());
    if (tw > 0) {
      wattron(win_, A_BOLD);
      // The title is centred on the frame's top edge and cut so that both corners stay visible.
      mvwaddnstr(win_, 0, std::max(1, (width - tw) / 2), title.data(), std::min(tw, width - 2));
      wattroff(win_, A_BOLD);
    }
  }
  ~Framed() {
    // The panel refers to the window, so it goes first. The update then lets what lay beneath show
    // at the next doupdate().
    if (panel_ != nullptr) del_panel(panel_);
    if (win_ != nullptr) delwin(win_);
    update_panels();
  }
  Framed(const Framed&) = delete;
  Framed& operator=(const Framed&) = delete;
  WINDOW* win() const { return win_; }

 private:
  WINDOW* win_ = nullptr;
  PANEL* panel_ = nullptr;
};

class CursesScreen : public ScreenLib {
 public:
  CursesScreen(SCREEN* screen, std::function<std::optional<std::string>()> help_file)
      : screen_(screen), help_file_(std::move(help_file)), utf8_(platform::locale_is_utf8()) {
    raw();  // the signal keys are off while the editor runs
    noecho();
    // With newline translation off, Enter arrives as '\r'.
    nonl();
    keypad(stdscr, TRUE);
    // Esc also begins the sequences of the function keys; this is how many milliseconds curses
    // waits to tell them apart.
    set_escdelay(100);
    curs_set(0);
    std::signal(SIGTERM, on_stop_signal);
    std::signal(SIGHUP, on_stop_signal);
    std::string name = std::string(kTexts[kProgramName]) + "  " + std::string(kTexts[kVersion]) +
                       "  " + std::string(kTexts[kShortName]);
    wattron(stdscr, A_REVERSE);
    mvwhline(stdscr, 0, 0, ' ', COLS);
    mvwaddstr(stdscr, 0, std::max(0, (COLS - static_cast<int>(name.size())) / 2), name.c_str());
    wattroff(stdscr, A_REVERSE);
  }
  ~CursesScreen() override { close(); }

  void key_help(int text) override {
    std::string shown = display(kTexts[static_cast<size_t>(text)]);
    wattron(stdscr, A_REVERSE);
    // The row is blanked first, so a shorter help line leaves nothing of a longer one.
    mvwhline(stdscr, LINES - 1, 0, ' ', COLS);
    mvwaddnstr(stdscr, LINES - 1, 1, shown.c_str(), -1);
    wattroff(stdscr, A_REVERSE);
  }

  void set_hot_key(std::function<Outcome()> handler) override { hot_ = std::move(handler); }

  // An empty result means the SysOp left the list with Esc; a number is an exit code that also
  // ends the lists around this one.
  Outcome pick(const PickList& list) override {
    std::string_view title = kTexts[static_cast<size_t>(list.title)];
    // The width is the largest of the wanted width, the title and the longest line, then cut to
    // fit between the frame's sides. Sizes in bytes serve as cells because the text is not
    // converted yet.
    size_t inner = std::max<size_t>(static_cast<size_t>(list.width), title.size());
    for (const auto& l : list.lines) inner = std::max(inner, l.size());
    inner = std::min<size_t>(inner, static_cast<size_t>(std::max(1, COLS - 2)));
    // An empty list still gets one row. With 30 lines and 17 rows wanted, a terminal of 24 lines
    // shows 17 and one of 20 lines shows 16.
    int rows = std::clamp(static_cast<int>(list.lines.size()), 1, std::max(1, list.rows));
    rows = std::min(rows, std::max(1, LINES - 4));

    Framed frame(rows + 2, static_cast<int>(inner) + 2, title);
    WINDOW* win = frame.win();
    if (win == nullptr) return std::nullopt;

    // The menu keeps pointers to the names; the lines are padded so the bar spans the window.
    std::vector<std::string> names;
    names.reserve(list.lines.size());
    for (const auto& l : list.lines) {
      // Cutting and padding come before display(), after which one character may take several
      // bytes.
      std::string padded = l.substr(0, inner);
      padded.resize(inner, ' ');
      names.push_back(display(padded));
    }
    std::vector<ITEM*> items;
    // Items are made only once all names are in place, since a growing vector could move the
    // strings they point to.
    for (const auto& n : names) items.push_back(new_item(n.c_str(), ""));
    // new_menu() finds the end of the array by this null entry.
    items.push_back(nullptr);
    MENU* menu = nullptr;
    WINDOW* sub = derwin(win, rows, static_cast<int>(inner), 1, 1);
    // Without lines there is no menu, yet the loop below still serves Esc, F1 and F3.
    if (!names.empty()) {
      menu = new_menu(items.data());
      set_menu_win(menu, win);
      set_menu_sub(menu, sub);
      set_menu_format(menu, rows, 1);
      set_menu_mark(menu, "");
      menu_opts_off(menu, O_SHOWDESC);
      post_menu(menu);
    }

    Outcome end;
    for (;;) {
      update_panels();
      doupdate();
      int ch = wgetch(win);
      // Checked ahead of ERR, because a read cut short by a signal returns ERR as well. SIGTERM,
      // number 15, gives 143.
      if (g_stop_signal != 0) {
        end = 128 + g_stop_signal;
        break;
      }
      if (ch == kEsc) break;
      if (ch == ERR) continue;
      if (ch == KEY_F(1)) {
        show_help();
        continue;
      }
      if (ch == KEY_F(3) && hot_) {
        std::function<Outcome()> hot = hot_;  // the handler may replace hot_ while it runs
        // An empty outcome keeps this list running.
        if ((end = hot())) break;
        continue;
      }
      if (menu == nullptr) continue;
      switch (ch) {
        case KEY_DOWN:
          menu_driver(menu, REQ_DOWN_ITEM);
          break;
        case KEY_UP:
          menu_driver(menu, REQ_UP_ITEM);
          break;
        case KEY_NPAGE:
          menu_driver(menu, REQ_SCR_DPAGE);
          break;
        case KEY_PPAGE:
          menu_driver(menu, REQ_SCR_UPAGE);
          break;
        case KEY_HOME:
          menu_driver(menu, REQ_FIRST_ITEM);
          break;
        case KEY_END:
          menu_driver(menu, REQ_LAST_ITEM);
          break;
        case '\r':
        case '\n':
        case KEY_ENTER:
          if (list.on_choose) {
            // The items were made in the order of the lines, so the item's index is the line's
            // index.
            size_t index = static_cast<size_t>(item_index(current_item(menu)));
            end = list.on_choose(index);
            touchwin(win);
          }
          break;
        default:
          break;
      }
      if (end) break;
    }
    if (menu != nullptr) {
      // The menu must be freed before its items, as an item still connected to a menu cannot be
      // freed. The names outlive both, and the subwindow goes before the window it lies in.
      unpost_menu(menu);
      free_menu(menu);
    }
    for (ITEM* it : items) {
      if (it != nullptr) free_item(it);
    }
    if (sub != nullptr) delwin(sub);
    return end;
  }

  void notice(std::string_view text) override {
    std::string shown = display(text);
    // Four more columns make room for the frame and one blank on each side.
    Framed frame(3, static_cast<int>(text.size()) + 4, "");
    WINDOW* win = frame.win();
    if (win == nullptr) return;
    mvwaddstr(win, 1, 2, shown.c_str());
    update_panels();
    doupdate();
    // ERR is only the read timing out; a key or a stop signal ends the wait.
    while (wgetch(win) == ERR && g_stop_signal == 0) {
    }
  }

  void save_screen() override {
    if (saved_ != nullptr) delwin(saved_);
    // curscr is what the terminal shows now, panels included. One copy is held, so a second save
    // replaces the first.
    saved_ = dupwin(curscr);
  }

  void restore_screen() override {
    if (saved_ == nullptr) return;
    overwrite(saved_, stdscr);
    delwin(saved_);
    saved_ = nullptr;
    touchwin(stdscr);
    // panel_above(nullptr) gives the bottom panel, so the walk touches each one up to the top and
    // all are drawn again in full.
    for (PANEL* p = panel_above(nullptr); p != nullptr; p = panel_above(p))
      touchwin(panel_window(p));
    update_panels();
    doupdate();
  }

  void close() override {
    // A null screen_ marks the screen as closed, so the destructor may follow an explicit close().
    if (screen_ == nullptr) return;
    if (saved_ != nullptr) delwin(saved_);
    saved_ = nullptr;
    // The SCREEN itself stays until the process ends: delscreen() would orphan the panel
    // library's own panel for stdscr, which it never frees.
    endwin();
    screen_ = nullptr;
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
  }

 private:
  // Code page 437 as the terminal shows it.
  std::string display(std::string_view cp437) const {
    std::string out;
    for (char c : cp437) {
      auto b = static_cast<uint8_t>(c);
      if (utf8_) {
        // A zero byte becomes a space, since it would end the C strings that callers pass to
        // curses.
        platform::append_utf8(out, b == 0 ? U' ' : platform::cp437_to_unicode(b));
      } else {
        // Outside UTF-8, control bytes show as dots and bytes from 0x80 up go out unchanged.
        out.push_back(b < 0x20 || b == 0x7f ? '.' : c);
      }
    }
    return out;
  }

  void show_help() {
    auto host = help_file_();
    auto raw = host ? platform::read_file(*host)
                    : std::expected<std::vector<std::byte>, platform::FileError>(
                          std::unexpect, platform::FileError::NotFound);
    if (!raw) {
      beep();
      return;
    }
    std::string text = platform::from_text_mode(from_bytes(*raw));
    // The text ends at the first 0x1A; without one, find() gives npos and the whole text is kept.
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(cur);
        cur.clear();
      } else if (c == '\t') {
        // Fills up to the next multiple of 8: three characters get five spaces, eight get eight.
        cur.append(8 - cur.size() % 8, ' ');
      } else if (c != '\r') {
        cur.push_back(c);
      }
    }
    // Keeps a last line that has no newline.
    if (!cur.empty()) lines.push_back(cur);

    int height = std::max(3, LINES - 2);
    int width = std::max(4, COLS);
    Framed frame(height, width, "OMUSERED.HLP");
    WINDOW* win = frame.win();
    if (win == nullptr) return;
    int view = height - 2;
    size_t inner = static_cast<size_t>(width - 2);
    int top = 0;
    // The highest first line that still fills the window: 50 lines in a view of 20 stop at 30, and
    // a short file never scrolls.
    int last_top = std::max(0, static_cast<int>(lines.size()) - view);
    for (;;) {
      for (int r = 0; r < view; ++r) {
        wmove(win, r + 1, 1);
        // Blanks the row first, so nothing of the line shown before remains.
        for (size_t i = 0; i < inner; ++i) waddch(win, ' ');
        size_t n = static_cast<size_t>(top + r);
        if (n < lines.size()) mvwaddstr(win, r + 1, 1, display(lines[n].substr(0, inner)).c_str());
      }
      update_panels();
      doupdate();
      int ch = wgetch(win);
      // No exit code is returned for a signal; the list that opened the help sees the flag after
      // its own next read.
      if (ch == kEsc || ch == KEY_F(1) || g_stop_signal != 0) return;
      switch (ch) {
        case KEY_DOWN:
          top = std::min(top + 1, last_top);
          break;
        case KEY_UP:
          top = std::max(top - 1, 0);
          break;
        case KEY_NPAGE:
          top = std::min(top + view, last_top);
          break;
        case KEY_PPAGE:
          top = std::max(top - view, 0);
          break;
        case KEY_HOME:
          top = 0;
          break;
        case KEY_END:
          top = last_top;
          break;
        default:
          break;
      }
    }
  }

  SCREEN* screen_;
  std::function<std::optional<std::string>()> help_file_;
  bool utf8_;
  std::function<Outcome()> hot_;
  WINDOW* saved_ = nullptr;
};

}  // namespace

std::unique_ptr<ScreenLib> start_curses_screen(
    std::function<std::optional<std::string>()> help_file) {
  // Unlike initscr(), newterm() returns null on failure instead of ending the program.
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return nullptr;
  set_term(screen);
  // A terminal that cannot place the cursor (TERM=dumb) would show a blank screen.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  // tigetstr() returns null for a missing capability and -1 for a name that is not a string
  // capability.
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(screen);
    return nullptr;
  }
  return std::make_unique<CursesScreen>(screen, std::move(help_file));
}

}  // namespace omusered
