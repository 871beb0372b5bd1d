// A door-like test program on the real line that MAILDOOR_LINE names.
//
//   echo_peer take  "TAKE OK\n" and exit 0 when the line can be taken, else "TAKE FAILED\n",
//   exit 1. echo_peer echo  takes the line (exit 86 when it cannot) and sends "READY\r\n"; echoes
//   every
//                   byte the caller sends; the caller's "q" ends it with "BYE\r\n" and exit 7.
//                   Unless the line is stdio, the console (stdin/stdout) shows "CONSOLE READY\r\n",
//                   echoes keys as "[k]", answers "s" with the window size "ROWSxCOLS\r\n", and
//                   "q" ends it with exit 8. A lost carrier shows "CARRIER LOST\r\n" on the
//                   console, writes once more to the line as a door's last text would (a SIGPIPE
//                   there would kill it), and exits 3.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/line/line.h"

namespace {

void write_out(std::string_view s) {
  while (!s.empty()) {
    ssize_t n = write(STDOUT_FILENO, s.data(), s.size());
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

void send(platform::Line& line, std::string_view s) {
  for (char c : s) line.send(static_cast<std::byte>(c));
  line.flush();
}

int echo(platform::Line& line) {
  if (!line.take()) {
    write_out("TAKE FAILED\r\n");
    return 86;
  }
  bool has_console = line.kind() != "stdio";
  auto console = [&](std::string_view s) {
    if (has_console) write_out(s);
  };
  if (has_console && isatty(STDIN_FILENO)) {
    termios t{};
    tcgetattr(STDIN_FILENO, &t);
    cfmakeraw(&t);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
  }
  send(line, "READY\r\n");
  console("CONSOLE READY\r\n");
  for (;;) {
    if (!line.carrier()) {
      console("CARRIER LOST\r\n");
      if (write(line.child_out_fd(), "x", 1) < 0) {
        // the peer is gone: EPIPE or EIO, and no signal
      }
      send(line, "x");
      return 3;
    }
    while (line.peek()) {
      std::byte b = line.receive();
      if (b == std::byte{'q'}) {
        send(line, "BYE\r\n");
        line.release();
        return 7;
      }
      line.send(b);
    }
    line.flush();
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (has_console && poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      char keys[64];
      ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
      for (ssize_t i = 0; i < n; ++i) {
        if (keys[i] == 'q') return 8;
        if (keys[i] == 's') {
          winsize ws{};
          ioctl(STDIN_FILENO, TIOCGWINSZ, &ws);
          console(std::to_string(ws.ws_row) + "x" + std::to_string(ws.ws_col) + "\r\n");
        } else {
          console(std::string("[") + keys[i] + "]");
        }
      }
    }
    usleep(5000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::install_hangup_signals();
  const char* line_name = std::getenv("MAILDOOR_LINE");
  auto line = platform::make_line(line_name ? line_name : "", 9600);
  std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "take") {
    bool ok = line->take();
    write_out(ok ? "TAKE OK\n" : "TAKE FAILED\n");  // the terminal makes that CR LF
    return ok ? 0 : 1;
  }
  if (mode == "echo") return echo(*line);
  std::fprintf(stderr, "usage: echo_peer take|echo\n");
  return 2;
}
