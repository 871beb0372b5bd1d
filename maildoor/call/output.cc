#include "maildoor/call/output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "maildoor/call/caller.h"
#include "maildoor/call/fossil.h"
#include "maildoor/call/input.h"
#include "platform/files/dos_file.h"
#include "platform/screen/console.h"

namespace maildoor {

namespace {
constexpr uint8_t kBell = 7;

// Whether `row` lies above the screen's last two rows, the ones the status-row guard keeps clear.
bool below_guarded_rows(const Caller& caller, int row) {
  return row <= caller.call.screen_rows - 2;
}
}  // namespace

void send_text(Caller& caller, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  Fossil& f = caller.fossil;
  const bool drop_bells = caller.no_beep;
  if (caller.call.local()) {
    // The screen takes the text in pieces between the bells it drops; the guard acts once.
    for (size_t at = 0; at < text.size();) {
      const size_t bell =
          drop_bells ? std::min(text.find(static_cast<char>(kBell), at), text.size()) : text.size();
      if (bell > at) f.screen_write_text(text.substr(at, bell - at));
      at = bell + 1;
    }
    status_row_guard(caller);
    return;
  }
  // The text goes to the caller in one transmit with the carrier tested before and after
  // it: a carrier change shows only through a poll, a read, a failed write or the hang-up
  // flag, so testing around each character would see no more.
  if (!f.carrier()) carrier_lost(caller, 2);
  const bool kept = f.send_text_keeps_carrier(text);
  // The screen takes it as it took one character after another, with the guard after each
  // one that may move the cursor off its row; plain characters that stay on the cursor's
  // row, below the guarded rows, go together: the guard after each would have nothing to do.
  auto printable = [](char c) { return platform::is_ascii_glyph(static_cast<uint8_t>(c)); };
  for (size_t i = 0; i < text.size();) {
    if (printable(text[i])) {
      const platform::Position at = caller.console.cursor();
      const size_t room = below_guarded_rows(caller, at.row) ? static_cast<size_t>(80 - at.col) : 0;
      const size_t limit = i + std::min(room, text.size() - i);
      const size_t end = i + platform::ascii_glyph_run(text.substr(i, limit - i));
      if (end > i) {
        f.screen_write_text(text.substr(i, end - i));
        i = end;
        // A plain character after a full run goes on its own, the guard after it.
        if (i == text.size() || !printable(text[i])) continue;
      }
    }
    const auto c = static_cast<uint8_t>(text[i]);
    // A line's CR LF goes as one piece when the cursor's row is below the guarded rows: the
    // return keeps the row, so the guard after it would have nothing to do.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' &&
        below_guarded_rows(caller, caller.console.cursor().row)) {
      f.screen_write_text(text.substr(i, 2));
      status_row_guard(caller);
      i += 2;
      continue;
    }
    if (!(drop_bells && c == kBell)) f.screen_write(c);
    status_row_guard(caller);
    ++i;
  }
  if (!kept) carrier_lost(caller, 1);
}

void send_colour(Caller& caller, int code) { send_text(caller, cformat("\x1b[%dm", code)); }

void colour(Caller& caller, int code) {
  if (caller.call.ansi) send_colour(caller, code);
}

void send_marked(Caller& caller, std::string_view marked) {
  auto is_param = [](char c) { return (c >= '0' && c <= '9') || c == ';'; };
  size_t run = 0;
  for (size_t at = marked.find('['); at != std::string_view::npos; at = marked.find('[', at)) {
    size_t end = at + 1;
    while (end < marked.size() && is_param(marked[end])) ++end;
    if (end == at + 1 || end == marked.size() || marked[end] != ']') {
      ++at;
      continue;
    }
    if (at > run) send_text(caller, marked.substr(run, at - run));
    if (caller.call.ansi) {
      std::string sequence = "\x1b[";
      sequence.append(marked.substr(at + 1, end - at - 1)).push_back('m');
      send_text(caller, sequence);
    }
    run = at = end + 1;
  }
  if (run < marked.size()) send_text(caller, marked.substr(run));
}

void local_print(Caller& caller, std::string_view text) {
  // As on standard output in text mode: a line feed also returns the carriage, so texts
  // written with a bare "\n" do not step across the screen.
  caller.console.direct(platform::to_text_mode(text));
  caller.console.flush();
}

std::string status_bar_text(const CallFacts& call, int point) {
  std::string label = call.sharing && call.ra_system ? call.node_label : std::string();
  std::string s = cformat("  %s  Point #%d  %-.35s  Lvl %u  ", label.c_str(), point,
                          call.caller_name.c_str(), call.security_level);
  s += call.baud == 0 ? std::string("Local  ") : cformat("%u bps  ", call.baud);
  return cformat("  %s %-5s  %66s", call.tag(), kDoorVersion.data(), s.c_str());
}

void draw_status_bar(Caller& caller) {
  platform::Console& con = caller.console;
  const int rows = caller.call.screen_rows;
  const platform::Position saved = con.cursor();
  con.set_window(1, rows);
  con.move_to({1, rows});
  con.set_colour(14, 1);
  con.direct(status_bar_text(caller.call, caller.shown_point));
  con.set_colour(15, 0);
  con.set_window(1, rows - 1);
  con.move_to(saved);
  con.flush();
}

void status_row_guard(Caller& caller) {
  platform::Console& con = caller.console;
  const int rows = caller.call.screen_rows;
  const platform::Position at = con.cursor();
  if (below_guarded_rows(caller, at.row)) return;
  if (at.row < rows) {
    con.delete_line_at(1, {at.col, at.row - 1});
  } else {
    con.move_to({1, 1});
    con.delete_line();
    con.delete_line();
    con.move_to({at.col, rows - 1});
  }
}

}  // namespace maildoor
