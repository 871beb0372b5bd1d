/*
 * Draws the editor's lists, questions, notices and help page with ncurses and waits for keys. Each
 * of them puts a Framed window on the panel stack and runs a key loop of its own, so a list's
 * handler may open another list from inside pick(), and the outer one resumes when it returns.
 * Handlers edit the PickList in place, and pick() posts its lines again afterwards. The loops
 * share g_stop_signal, which they check between waits for a key. Drawing is composed by
 * update_panels() and sent by doupdate().
 */
#include "omusered/curses_screen.h"

#include <curses.h>
#include <menu.h>
#include <panel.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

#include "omusered/curses_terminfo.h"
#include "omusered/lines.h"
#include "platform/files/dos_file.h"
#include "platform/screen/cp437.h"

namespace omusered {
namespace {

// The handler does no more than store the number, since curses calls are not allowed inside a
// signal handler. Nothing sets it back to 0, so nested loops end one after another, from the
// innermost out.
volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void on_stop_signal(int sig) { g_stop_signal = sig; }

constexpr int kEsc = 27;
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
  Framed(int height, int width, std::string_view title) {
    // Two rows stay free for the program's name and the key help: with 25 lines a height of 30
    // becomes 23, on rows 1 to 23. The inner max() keeps the upper bound from falling below the
    // lower, which std::clamp() does not permit.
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
      mvwaddnstr(win_, 0, std::max(1, (width - tw) / 2), title.data(), std::min(tw, width - 2));
      wattroff(win_, A_BOLD);
    }
  }
  ~Framed() {
    // The panel goes before the window it refers to. update_panels() then recomposes what was
    // covered, and the next doupdate() shows it.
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

// The keys a list hands to its handler; 0 for the keys it keeps (moving) or ignores.
int handler_key(int ch) {
  if (ch == KEY_DC) return kKeyDel;
  if (ch == KEY_IC) return kKeyIns;
  if (ch == KEY_F(3)) return kKeyF3;
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 'A';
  if (ch > ' ' && ch < 0x7f) return ch;
  return 0;
}

// The lines of a pick list as an ncurses menu in a window's inner part, posted again whenever
// the lines change.
class Menu {
 public:
  Menu(WINDOW* win, WINDOW* sub, int rows, size_t inner)
      : win_(win), sub_(sub), rows_(rows), inner_(inner) {}
  ~Menu() { unpost(); }
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  void post(const std::vector<std::string>& lines, size_t at,
            const std::function<std::string(std::string_view)>& display) {
    unpost();
    // The menu keeps pointers to the names; the lines are padded so the bar spans the window.
    for (const auto& l : lines) {
      // Cutting and padding count code page 437 bytes, one to a column; after display() a
      // character may take several bytes.
      std::string padded = l.substr(0, inner_);
      padded.resize(inner_, ' ');
      names_.push_back(display(padded));
    }
    // A loop of its own: while names_ still grows, its strings may move, and pointers already
    // given to new_item() would dangle.
    for (const auto& n : names_) items_.push_back(new_item(n.c_str(), ""));
    items_.push_back(nullptr);
    if (names_.empty()) return;
    menu_ = new_menu(items_.data());
    set_menu_win(menu_, win_);
    set_menu_sub(menu_, sub_);
    set_menu_format(menu_, rows_, 1);
    set_menu_mark(menu_, "");
    menu_opts_off(menu_, O_SHOWDESC);
    post_menu(menu_);
    // The bar keeps its row where it can: after the last of 5 lines is removed, at is 4 and the
    // bar goes to item 3.
    set_current_item(menu_, items_[std::min(at, names_.size() - 1)]);
  }

  // The order is fixed: a posted menu cannot be freed, nor can an item still tied to a menu, and
  // the names must outlive the items pointing at them. A second call finds nothing left to do, so
  // pick() and the destructor may both call it.
  void unpost() {
    if (menu_ != nullptr) {
      unpost_menu(menu_);
      free_menu(menu_);
      menu_ = nullptr;
    }
    for (ITEM* it : items_) {
      if (it != nullptr) free_item(it);
    }
    items_.clear();
    names_.clear();
  }

  size_t current() const {
    return menu_ == nullptr ? kNoLine : static_cast<size_t>(item_index(current_item(menu_)));
  }

  void move(int ch) {
    if (menu_ == nullptr) return;
    switch (ch) {
      case KEY_DOWN:
        menu_driver(menu_, REQ_DOWN_ITEM);
        break;
      case KEY_UP:
        menu_driver(menu_, REQ_UP_ITEM);
        break;
      case KEY_NPAGE:
        menu_driver(menu_, REQ_SCR_DPAGE);
        break;
      case KEY_PPAGE:
        menu_driver(menu_, REQ_SCR_UPAGE);
        break;
      case KEY_HOME:
        menu_driver(menu_, REQ_FIRST_ITEM);
        break;
      case KEY_END:
        menu_driver(menu_, REQ_LAST_ITEM);
        break;
      default:
        break;
    }
  }

 private:
  WINDOW* win_;
  WINDOW* sub_;
  int rows_;
  size_t inner_;
  std::vector<std::string> names_;
  std::vector<ITEM*> items_;
  MENU* menu_ = nullptr;
};

class CursesScreen : public ScreenLib {
 public:
  CursesScreen(SCREEN* screen, std::function<std::optional<std::string>()> help_file)
      : screen_(screen), help_file_(std::move(help_file)), utf8_(platform::locale_is_utf8()) {
    raw();  // the signal keys are off while the editor runs
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // How long ncurses waits after an Esc byte, in milliseconds, to tell the Esc key from the
    // start of a function key's sequence.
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
    mvwhline(stdscr, LINES - 1, 0, ' ', COLS);
    mvwaddnstr(stdscr, LINES - 1, 1, shown.c_str(), -1);
    wattroff(stdscr, A_REVERSE);
  }

  Outcome pick(PickList& list) override {
    std::string_view title = kTexts[static_cast<size_t>(list.title)];
    size_t inner = std::max<size_t>(static_cast<size_t>(list.width), title.size());
    for (const auto& l : list.lines) inner = std::max(inner, l.size());
    inner = std::min<size_t>(inner, static_cast<size_t>(std::max(1, COLS - 2)));
    int rows = std::clamp(static_cast<int>(list.lines.size()), 1, std::max(1, list.rows));
    // LINES - 4 leaves room for the frame's two border rows and the screen's top and bottom rows.
    // The size is settled here once: a list that grows while open scrolls inside it.
    rows = std::min(rows, std::max(1, LINES - 4));

    Framed frame(rows + 2, static_cast<int>(inner) + 2, title);
    WINDOW* win = frame.win();
    if (win == nullptr) return std::nullopt;
    WINDOW* sub = derwin(win, rows, static_cast<int>(inner), 1, 1);
    Menu menu(win, sub, rows, inner);
    menu.post(list.lines, 0, [this](std::string_view l) { return display(l); });

    Outcome end;
    for (;;) {
      update_panels();
      doupdate();
      int ch = wgetch(win);
      // Tested before ERR, since a signal may be found after a wait that brought no key. SIGTERM,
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
      // Read before the handler runs, because the handler may add or remove lines while the menu
      // still holds the old ones.
      const size_t at = menu.current();
      bool acted = false;
      if (ch == '\r' || ch == '\n' || ch == KEY_ENTER) {
        if (list.on_choose && at != kNoLine) {
          end = list.on_choose(at);
          acted = true;
        }
      } else if (int key = handler_key(ch); key != 0) {
        if (list.on_key) {
          end = list.on_key(key, at);
          acted = true;
        }
      } else {
        menu.move(ch);
      }
      if (end) break;
      if (acted) {
        // The handler may have changed the lines: the list is drawn again from them.
        wclear(sub);
        menu.post(list.lines, at, [this](std::string_view l) { return display(l); });
        // Writing through sub does not mark win as changed, although they share their cells;
        // without this the new lines might not be drawn.
        touchwin(win);
      }
    }
    menu.unpost();
    if (sub != nullptr) delwin(sub);
    return end;
  }

  // A stop signal or a window that cannot be made counts as Esc, so neither confirms a question;
  // the enclosing pick() then sees the signal for itself.
  int ask(std::string_view question) override {
    std::string shown = display(question);
    // The width comes from question rather than shown, whose UTF-8 bytes may outnumber its
    // columns.
    Framed frame(3, static_cast<int>(question.size()) + 4, "");
    WINDOW* win = frame.win();
    if (win == nullptr) return kKeyEsc;
    mvwaddstr(win, 1, 2, shown.c_str());
    for (;;) {
      update_panels();
      doupdate();
      int ch = wgetch(win);
      if (g_stop_signal != 0 || ch == kEsc) return kKeyEsc;
      if (ch == '\r' || ch == '\n' || ch == KEY_ENTER) return kKeyEnter;
      if (int key = handler_key(ch); key != 0) return key;
    }
  }

  void bell() override { beep(); }

  void notice(std::string_view text) override {
    std::string shown = display(text);
    Framed frame(3, static_cast<int>(text.size()) + 4, "");
    WINDOW* win = frame.win();
    if (win == nullptr) return;
    mvwaddstr(win, 1, 2, shown.c_str());
    update_panels();
    doupdate();
    while (wgetch(win) == ERR && g_stop_signal == 0) {
    }
  }

  void save_screen() override {
    if (saved_ != nullptr) delwin(saved_);
    saved_ = dupwin(curscr);
  }

  void restore_screen() override {
    if (saved_ == nullptr) return;
    // The picture goes into stdscr, beneath the panels, and each panel is touched so that it is
    // drawn anew on top.
    overwrite(saved_, stdscr);
    delwin(saved_);
    saved_ = nullptr;
    touchwin(stdscr);
    for (PANEL* p = panel_above(nullptr); p != nullptr; p = panel_above(p))
      touchwin(panel_window(p));
    update_panels();
    doupdate();
  }

  void close() override {
    // A null screen_ marks the terminal as given back, so the destructor may follow an explicit
    // close().
    if (screen_ == nullptr) return;
    if (saved_ != nullptr) delwin(saved_);
    saved_ = nullptr;
    // The SCREEN itself stays until the process ends: delscreen() would orphan the panel
    // library's own panel for stdscr, which it never frees.
    endwin();
    screen_ = nullptr;
    // Only after endwin(): with the default action back earlier, a signal could end the process
    // while the terminal is still in raw mode.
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
        // A zero byte becomes a blank because callers pass the result on as a C string, which a
        // zero would cut short.
        platform::append_utf8(out, b == 0 ? U' ' : platform::cp437_to_unicode(b));
      } else {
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
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(cur);
        cur.clear();
      } else if (c == '\t') {
        // Fills up to the next multiple of 8: after 3 characters come 5 blanks, after 8 come 8.
        cur.append(8 - cur.size() % 8, ' ');
      } else if (c != '\r') {
        cur.push_back(c);
      }
    }
    if (!cur.empty()) lines.push_back(cur);

    int height = std::max(3, LINES - 2);
    int width = std::max(4, COLS);
    Framed frame(height, width, "OMUSERED.HLP");
    WINDOW* win = frame.win();
    if (win == nullptr) return;
    int view = height - 2;
    size_t inner = static_cast<size_t>(width - 2);
    int top = 0;
    // 50 lines in a view of 21 give 29, which puts the last line on the bottom row; a text that
    // fits gives 0 and cannot scroll.
    int last_top = std::max(0, static_cast<int>(lines.size()) - view);
    for (;;) {
      for (int r = 0; r < view; ++r) {
        wmove(win, r + 1, 1);
        // Blanks are written one by one up to inner, as clearing to the end of the row would take
        // the right border along.
        for (size_t i = 0; i < inner; ++i) waddch(win, ' ');
        size_t n = static_cast<size_t>(top + r);
        if (n < lines.size()) mvwaddstr(win, r + 1, 1, display(lines[n].substr(0, inner)).c_str());
      }
      update_panels();
      doupdate();
      int ch = wgetch(win);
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
  WINDOW* saved_ = nullptr;
};

}  // namespace

std::unique_ptr<ScreenLib> start_curses_screen(
    std::function<std::optional<std::string>()> help_file) {
  // newterm() would fail for a terminal type the terminfo database lacks, but keep the screen it
  // began to make.
  if (!terminal_type_known()) return nullptr;
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return nullptr;
  set_term(screen);
  // A terminal that cannot place the cursor (TERM=dumb) would show a blank screen.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    // No panel exists yet, so unlike in close() the SCREEN can be deleted.
    endwin();
    delscreen(screen);
    return nullptr;
  }
  return std::make_unique<CursesScreen>(screen, std::move(help_file));
}

}  // namespace omusered
