// End-to-end sessions: a program started as the BBS starts it, with its console on a
// pseudo-terminal and, on a remote call, the caller's line on a socket or a second terminal.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::testing {
class TelnetCaller;
}

namespace e2e {

using Millis = std::chrono::milliseconds;
// The bound of a wait for a text, an exit or a write: generous, since a wait ends as soon as its
// condition holds and only a failing case waits it out; a sanitizer build on a machine running
// several builds at once can take well over ten seconds to pack and send a bundle.
inline constexpr Millis kDefaultLimit{60'000};

// Where the caller's line is: none (a local call, or a door whose stdin/stdout are the line),
// a socket pair, or a pseudo-terminal, which the child finds as MAILDOOR_LINE=fd:N; or a socket
// pair handed over as MAILDOOR_LINE=telnet:N, on which the session is a telnet client: it agrees
// to binary both ways, and what the caller sends, receives and runs passes its telnet filter.
enum class CallerLine { none, socket, pty, telnet };

struct Launch {
  std::string program;  // a path, or a name found through PATH
  std::vector<std::string> args;
  std::string cwd;                                       // empty: the test's own
  std::vector<std::pair<std::string, std::string>> env;  // set in the child's environment
  std::vector<std::string> unset_env;
  CallerLine line = CallerLine::none;
  int line_fd = 3;  // N of MAILDOOR_LINE=fd:N
  int rows = 25;
  int cols = 80;
  std::vector<std::string> prefix;  // a command the program runs under, e.g. faketime(...)
  bool stdin_closed = false;        // the child starts without a standard input
};

// The prefix that runs a program under libfaketime, e.g. faketime("@2026-12-20 23:58:00 x60").
std::vector<std::string> faketime(const std::string& when);

// Bytes with control characters written as escapes, for failure messages.
std::string printable(std::string_view bytes);

class Session {
 public:
  explicit Session(Launch launch);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Success once the program runs; otherwise why it could not be started.
  ::testing::AssertionResult started() const;
  pid_t pid() const { return pid_; }

  // Keys on the local console (the terminal's master side).
  ::testing::AssertionResult type_on_console(std::string_view bytes);
  // Bytes the caller sends over the line (on a telnet line, as telnet data).
  ::testing::AssertionResult send_as_caller(std::string_view bytes);
  // Bytes written to the connection as they are, e.g. telnet commands.
  ::testing::AssertionResult send_raw_as_caller(std::string_view bytes);

  // Waits until `text` arrives after what earlier waits matched; a failure lists what came.
  ::testing::AssertionResult wait_for_caller(std::string_view text, Millis limit = kDefaultLimit);
  ::testing::AssertionResult wait_for_console(std::string_view text, Millis limit = kDefaultLimit);

  // Everything received so far, from the start of the session (on a telnet line, decoded).
  const std::string& caller_received();
  const std::string& console_received();

  // Runs `argv` on the caller's side of the line, as the caller's own transfer program: the
  // line is its standard input and output (on a terminal or telnet line, a socket whose bytes
  // the session carries to and from the line), `cwd` its directory. Its exit code, or nullopt
  // when it had to be killed after `limit`. The console is read meanwhile.
  std::optional<int> run_as_caller(const std::vector<std::string>& argv, const std::string& cwd,
                                   Millis limit = kDefaultLimit);

  // The caller hangs up: its end of the line is closed.
  void hang_up();
  // The console's terminal goes away (the master side is closed).
  void close_console();
  // New window size; the kernel sends the program SIGWINCH.
  void resize(int rows, int cols);
  // Sends `sig` to the started process (under faketime, which forks, that is faketime).
  void signal(int sig);

  // The exit code (128 + signal when killed), or nullopt when the program had to be killed
  // after `limit`.
  std::optional<int> wait_exit(Millis limit = kDefaultLimit);
  ::testing::AssertionResult expect_exit(int code, Millis limit = kDefaultLimit);

 private:
  struct Stream {
    int fd = -1;
    bool socket = false;
    bool ended = false;  // end of file or the other side closed
    std::string data;
    size_t matched = 0;  // where the next wait starts looking
  };

  void start(const Launch& launch);
  // Reads what waits on both streams, waiting at most `ms` for the first bytes.
  void pump(int ms);
  void read_stream(Stream& s);
  // Runs the caller's program on a socket of its own whose bytes the session carries.
  std::optional<int> run_through_relay(const std::vector<std::string>& argv, const std::string& cwd,
                                       Millis limit);
  // Writes what the telnet client has queued for the connection.
  void write_telnet_wire();
  ::testing::AssertionResult wait_for(Stream& s, const char* what, std::string_view text,
                                      Millis limit);
  ::testing::AssertionResult write_all(Stream& s, const char* what, std::string_view bytes);
  void reap(int status);

  std::string error_;
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  Stream console_;
  Stream caller_;
  std::unique_ptr<platform::testing::TelnetCaller> telnet_;  // on a telnet line
  bool wire_busy_ = false;
};

}  // namespace e2e
