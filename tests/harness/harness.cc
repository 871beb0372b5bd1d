/*
 * Runs a program under test on a pseudo-terminal of its own as console, optionally with a second
 * line standing for the remote caller, and lets a test talk to both sides. start launches the
 * program and records a failure in error_, which started reports. After that everything read is
 * collected in the two Stream buffers, which the wait functions search and which are drained while
 * waiting, so that the program does not block on a full terminal or socket. On a telnet line a
 * TelnetCaller sits between the socket and the caller's buffer. The program's end is recorded once
 * in exit_code_, which guards later signals and kills.
 */
#include "tests/harness/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/testing/telnet_caller.h"

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHighFd = 64;  // the exec-error pipe lives above any line_fd a test picks

// Clamped at zero because poll takes a negative timeout as "wait forever", so a deadline that has
// just passed must not come out as -1.
int ms_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Closes every descriptor from 3 up except those in `keep` (sorted).
void close_others(std::vector<int> keep) {
  std::sort(keep.begin(), keep.end());
  // `from` is the first descriptor not yet dealt with. With keep = {5, 64} this closes 3-4, then
  // 6-63, then 65 and up. Neighbouring kept descriptors leave no gap, and close_range is skipped
  // for them.
  unsigned from = 3;
  for (int k : keep) {
    if (k < 3) continue;
    if (static_cast<unsigned>(k) > from) close_range(from, static_cast<unsigned>(k) - 1, 0);
    from = static_cast<unsigned>(k) + 1;
  }
  close_range(from, ~0u, 0);
}

}  // namespace

std::vector<std::string> faketime(const std::string& when) {
  // libfaketime is preloaded ahead of a sanitizer runtime, which the runtime refuses by default.
  std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  // Options already in the environment are joined on with a colon, not replaced, since this word
  // becomes the whole ASAN_OPTIONS of the program started. The result is meant to stand in front
  // of a program's own words, as Launch's prefix does.
  if (const char* opts = std::getenv("ASAN_OPTIONS"); opts != nullptr && *opts != '\0')
    asan += std::string(":") + opts;
  return {"env", asan, "faketime", "-f", when};
}

// Makes bytes readable in failure messages: CR becomes \r, 0x8D becomes \x8D. The backslash itself
// is doubled so that a literal one can't be mistaken for an escape.
std::string printable(std::string_view bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    // The cast matters where char is signed: 0x8D would be negative, and c >> 4 would index before
    // the start of hex.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0x1B:
        out += "\\e";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// A failed launch does not throw; check started() before using the session.
Session::Session(Launch launch) { start(launch); }

void Session::start(const Launch& launch) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(launch.rows);
  ws.ws_col = static_cast<unsigned short>(launch.cols);
  int console_slave = -1;
  if (openpty(&console_.fd, &console_slave, nullptr, nullptr, &ws) != 0) {
    error_ = std::string("openpty: ") + strerror(errno);
    return;
  }
  // openpty has no close-on-exec flag, so it is set by hand. Otherwise programs started later by
  // spawn_on would inherit the master side and could keep the terminal open after the session
  // closes it.
  fcntl(console_.fd, F_SETFD, FD_CLOEXEC);
  fcntl(console_slave, F_SETFD, FD_CLOEXEC);

  int child_line = -1;
  if (launch.line == CallerLine::socket || launch.line == CallerLine::telnet) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      error_ = std::string("socketpair: ") + strerror(errno);
      close(console_slave);
      return;
    }
    // One end stays here as the caller, the other becomes the program's line. The socket flag
    // makes later reads and writes use recv and send, with their per-call flags.
    caller_.fd = sv[0];
    caller_.socket = true;
    child_line = sv[1];
  } else if (launch.line == CallerLine::pty) {
    if (openpty(&caller_.fd, &child_line, nullptr, nullptr, nullptr) != 0) {
      error_ = std::string("openpty: ") + strerror(errno);
      close(console_slave);
      return;
    }
    fcntl(caller_.fd, F_SETFD, FD_CLOEXEC);
    fcntl(child_line, F_SETFD, FD_CLOEXEC);
  }

  // The environment and argument vectors are built before fork: the child only calls exec.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string_view::npos) env[std::string(kv.substr(0, eq))] = kv.substr(eq + 1);
  }
  // The order decides who wins: the inherited environment, then the removals, then MAILDOOR_LINE,
  // then launch.env, which can therefore override even the line name or bring back a removed
  // variable.
  for (const auto& name : launch.unset_env) env.erase(name);
  if (launch.line != CallerLine::none)
    env["MAILDOOR_LINE"] =
        (launch.line == CallerLine::telnet ? "telnet:" : "fd:") + std::to_string(launch.line_fd);
  for (const auto& [name, value] : launch.env) env[name] = value;
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp points into the strings of env_strings, so that vector must not change from here until
  // exec. The same holds for argv and words below.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  // With a prefix such as the one from faketime, argv[0] is the prefix's command, and the program
  // and its arguments follow as that command's arguments.
  std::vector<std::string> words = launch.prefix;
  words.push_back(launch.program);
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // Tells the parent whether exec worked: both ends close on exec, so success shows as an end of
  // file and failure as a message written by the child.
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + strerror(errno);
    return;
  }
  // Moved up to 64 or higher so that the child's dup2 onto line_fd cannot overwrite it.
  int err_write = fcntl(err_pipe[1], F_DUPFD_CLOEXEC, kHighFd);
  close(err_pipe[1]);

  pid_ = fork();
  if (pid_ < 0) {
    error_ = std::string("fork: ") + strerror(errno);
    return;
  }
  if (pid_ == 0) {
    auto fail = [&](const char* step) {
      int e = errno;
      // The message goes to the parent through the pipe. _exit then skips the exit handlers and
      // stdio buffers copied from the test process, which would otherwise run or be flushed twice.
      dprintf(err_write, "%s: %s", step, strerror(e));
      _exit(127);
    };
    // A blocked signal mask and ignored signals survive exec, so both are reset; the program must
    // not inherit how the test runner treats SIGPIPE or SIGHUP.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGCHLD}) ::signal(sig, SIG_DFL);
    // Only a session leader without a terminal can take one with TIOCSCTTY, so this comes first.
    // It also makes the child the leader of a new process group, which is what kill(-pid_) relies
    // on later.
    setsid();
    if (ioctl(console_slave, TIOCSCTTY, 0) != 0) fail("TIOCSCTTY");
    for (int fd = 0; fd < 3; ++fd) {
      if (dup2(console_slave, fd) < 0) fail("dup2");
    }
    if (child_line >= 0) {
      if (child_line == launch.line_fd) {
        // When the line already has the wanted number, dup2 onto itself would do nothing and leave
        // close-on-exec set, so the flag is cleared directly.
        fcntl(child_line, F_SETFD, 0);
      } else if (dup2(child_line, launch.line_fd) < 0) {
        fail("dup2 line");
      }
    }
    if (launch.stdin_closed) close(0);
    std::vector<int> keep{err_write};
    if (child_line >= 0) keep.push_back(launch.line_fd);
    // Has to follow the dup2 calls: it also closes the line's original descriptor, leaving just
    // the copy at line_fd.
    close_others(keep);
    if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) fail("chdir");
    execvpe(argv[0], argv.data(), envp.data());
    fail("exec");
  }

  // The parent lets go of the program's ends. If it kept them open, the console and the caller's
  // line would never report that the program had closed its side.
  close(console_slave);
  if (child_line >= 0) close(child_line);
  close(err_write);  // only the child's copy remains, closed by a successful exec
  char why[256];
  ssize_t n;
  // Blocks until the child has either replaced itself by exec (0 bytes) or reported a failed step,
  // so the program is running once start returns without an error.
  while ((n = read(err_pipe[0], why, sizeof why)) < 0 && errno == EINTR) {
  }
  close(err_pipe[0]);
  if (n > 0) {
    error_ = "could not start " + launch.program + ": " + std::string(why, n);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Recording the exit code here keeps the destructor and signal from acting on a process that
    // has already been waited for.
    reap(status);
    return;
  }
  // read_stream reads until nothing is left, which on a terminal ends without blocking only if the
  // descriptor is non-blocking.
  set_nonblocking(console_.fd);
  if (caller_.fd >= 0) set_nonblocking(caller_.fd);
  if (launch.line == CallerLine::telnet)
    telnet_ = std::make_unique<platform::testing::TelnetCaller>();
}

Session::~Session() {
  if (pid_ > 0 && !exit_code_) {
    // The group is killed first, to take along children the program left in it, such as a program
    // running behind a prefix command.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (console_.fd >= 0) close(console_.fd);
  if (caller_.fd >= 0) close(caller_.fd);
}

::testing::AssertionResult Session::started() const {
  if (!error_.empty()) return ::testing::AssertionFailure() << error_;
  return ::testing::AssertionSuccess();
}

// Takes in everything that has arrived and returns without waiting. It does nothing once the
// stream has ended or is closed, so callers need not check first.
void Session::read_stream(Stream& s) {
  if (s.fd < 0 || s.ended) return;
  const bool telnet = telnet_ && &s == &caller_;
  char buf[4096];
  for (;;) {
    ssize_t n = s.socket ? recv(s.fd, buf, sizeof buf, MSG_DONTWAIT) : read(s.fd, buf, sizeof buf);
    if (n > 0 && telnet) {
      // The client splits the raw bytes: the text goes to `data` and on to the stream, replies to
      // option requests gather in `wire`. Tests therefore match against text without telnet
      // commands.
      telnet_->receive(std::string_view(buf, static_cast<size_t>(n)));
      s.data += telnet_->data;
      telnet_->data.clear();
      write_telnet_wire();  // the answers to the door's negotiation
      continue;
    }
    if (n > 0) {
      s.data.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    s.ended = true;  // 0, or EIO once the terminal's other side has closed
    return;
  }
}

void Session::write_telnet_wire() {
  // While send_as_caller writes, its bytes go first: an answer must not land inside them.
  if (!telnet_ || wire_busy_ || caller_.fd < 0) return;
  std::string& wire = telnet_->wire;
  auto deadline = Clock::now() + kDefaultLimit;
  while (!wire.empty()) {
    ssize_t n = send(caller_.fd, wire.data(), wire.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      wire.erase(0, static_cast<size_t>(n));
      continue;
    }
    // A full socket is retried in steps of up to 10 ms until the deadline; any other failure drops
    // what is left.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) &&
        Clock::now() < deadline) {
      pollfd p{caller_.fd, POLLOUT, 0};
      poll(&p, 1, 10);
      continue;
    }
    wire.clear();  // the door has gone
    return;
  }
}

// Waits up to ms for output on either side, then reads both. Calling it in every wait loop keeps
// the side nobody is waiting for from filling up.
void Session::pump(int ms) {
  pollfd p[2];
  int n = 0;
  for (Stream* s : {&console_, &caller_}) {
    // Ended streams are left out, because poll would report their hang-up at once each time and
    // turn the callers' loops into busy ones.
    if (s->fd >= 0 && !s->ended) p[n++] = {s->fd, POLLIN, 0};
  }
  if (n == 0) {
    // With nothing to poll a short sleep, at most 20 ms, stands in for it, so that wait_exit does
    // not spin.
    if (ms > 0) usleep(static_cast<useconds_t>(std::min(ms, 20)) * 1000);
    return;
  }
  poll(p, static_cast<nfds_t>(n), ms);
  read_stream(console_);
  read_stream(caller_);
}

::testing::AssertionResult Session::wait_for(Stream& s, const char* what, std::string_view text,
                                             Millis limit) {
  auto deadline = Clock::now() + limit;
  for (;;) {
    read_stream(s);
    // The search starts after the last match, so each wait consumes its text. If data is
    // "READY\r\nOK", waiting for "READY" sets matched to 5, and a second wait for "READY" needs a
    // new one. Text that is skipped over is consumed as well.
    auto at = s.data.find(text, s.matched);
    if (at != std::string::npos) {
      s.matched = at + text.size();
      return ::testing::AssertionSuccess();
    }
    // Checked after reading and searching, so text that has already arrived is found even with a
    // limit of zero.
    bool over = Clock::now() >= deadline;
    if (over || s.ended || s.fd < 0) {
      return ::testing::AssertionFailure()
             << "waited " << limit.count() << " ms for \"" << printable(text) << "\" on the "
             << what << (over ? "" : ", which closed first") << "; after the last match it got \""
             << printable(std::string_view(s.data).substr(s.matched)) << "\"";
    }
    pump(std::min(ms_left(deadline), 50));
  }
}

::testing::AssertionResult Session::wait_for_caller(std::string_view text, Millis limit) {
  return wait_for(caller_, "caller's line", text, limit);
}

::testing::AssertionResult Session::wait_for_console(std::string_view text, Millis limit) {
  return wait_for(console_, "console", text, limit);
}

::testing::AssertionResult Session::write_all(Stream& s, const char* what, std::string_view bytes) {
  if (s.fd < 0) return ::testing::AssertionFailure() << "the " << what << " is not open";
  // One deadline for the whole write; progress does not extend it. MSG_NOSIGNAL below turns a
  // closed socket into an error instead of a SIGPIPE that would end the test process.
  auto deadline = Clock::now() + kDefaultLimit;
  while (!bytes.empty()) {
    ssize_t n = s.socket ? send(s.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                         : write(s.fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Clock::now() < deadline) {
      pump(10);  // keep reading, so a program that is busy writing can take our bytes
      continue;
    }
    return ::testing::AssertionFailure()
           << "writing to the " << what << ": " << (n < 0 ? strerror(errno) : "no progress")
           << " with \"" << printable(bytes) << "\" unsent";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::type_on_console(std::string_view bytes) {
  return write_all(console_, "console", bytes);
}

::testing::AssertionResult Session::send_as_caller(std::string_view bytes) {
  if (!telnet_) return write_all(caller_, "caller's line", bytes);
  // Answers still waiting go out first, so that `wire` then holds just the encoded form of these
  // bytes. It is moved out before writing, or write_telnet_wire would send it a second time.
  write_telnet_wire();
  telnet_->send(bytes);
  std::string encoded = std::move(telnet_->wire);
  telnet_->wire.clear();
  return send_raw_as_caller(encoded);
}

::testing::AssertionResult Session::send_raw_as_caller(std::string_view bytes) {
  write_telnet_wire();
  // write_all may pump, and pumping may read option requests and queue answers. The flag holds
  // those back in `wire` until the bytes are out; the call after it sends them.
  wire_busy_ = true;
  auto result = write_all(caller_, "caller's line", bytes);
  wire_busy_ = false;
  write_telnet_wire();
  return result;
}

// Returns everything received so far, regardless of what waits have matched. The reference is to
// the live buffer, which grows with later reads.
const std::string& Session::caller_received() {
  read_stream(caller_);
  return caller_.data;
}

const std::string& Session::console_received() {
  read_stream(console_);
  return console_.data;
}

namespace {

// Starts the caller's program with `fd` as its standard input and output; -1 when fork failed.
pid_t spawn_on(int fd, const std::vector<std::string>& argv, const std::string& cwd) {
  pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2 do not carry close-on-exec, so the program keeps 0 and 1 while `fd`
    // itself closes. Standard error stays that of the test.
    dup2(fd, 0);
    dup2(fd, 1);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

std::optional<int> exit_code_of(int status) {
  // Follows the shell's convention: a program killed by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// Gives the program's exit code, or nullopt when there is no line, no command, the fork failed or
// the limit passed. Just the plain socket is handed over directly; telnet and terminal lines go
// through the relay.
std::optional<int> Session::run_as_caller(const std::vector<std::string>& argv,
                                          const std::string& cwd, Millis limit) {
  if (caller_.fd < 0 || argv.empty()) return std::nullopt;
  // What the door sent before this point belongs to the session's buffer; what comes later is the
  // program's to read.
  read_stream(caller_);
  if (telnet_ || !caller_.socket) return run_through_relay(argv, cwd, limit);
  // The caller's program reads and writes the line as an ordinary blocking descriptor.
  int flags = fcntl(caller_.fd, F_GETFL);
  // The flag belongs to the open file, which the child shares, so changing it here changes it for
  // the program too. It is put back once the program has ended.
  fcntl(caller_.fd, F_SETFL, flags & ~O_NONBLOCK);
  pid_t pid = spawn_on(caller_.fd, argv, cwd);
  std::optional<int> code;
  if (pid > 0) {
    auto deadline = Clock::now() + limit;
    for (;;) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        code = exit_code_of(status);
        break;
      }
      if (Clock::now() >= deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      // Reads the console alone: calling pump here would take the caller's bytes away from the
      // program.
      read_stream(console_);
      usleep(20'000);
    }
  }
  fcntl(caller_.fd, F_SETFL, flags);
  return code;
}

std::optional<int> Session::run_through_relay(const std::vector<std::string>& argv,
                                              const std::string& cwd, Millis limit) {
  // The program has a socket of its own whose bytes the session carries, as a caller's own
  // terminal program and modem or network would: through the telnet client on a telnet line,
  // as they are on a terminal. On the terminal's master side itself the program's exit, which
  // drains and flushes its terminal, would discard what it had just written and the door had
  // not yet read (a sender's closing "OO"). The session keeps a copy of the program's end, so
  // that what the program never read goes back to the caller's stream when it ends, as it stays
  // on a line the program reads itself.
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return std::nullopt;
  const int carried = sv[0];
  const int program_end = sv[1];
  pid_t pid = spawn_on(program_end, argv, cwd);
  std::optional<int> code;
  std::string to_program;
  std::string to_terminal;  // on a terminal line: what the program wrote, not yet on the line
  // On telnet this is the client's own queue, so the program's encoded bytes and the answers to
  // option requests leave in the order they were made.
  std::string& to_caller = telnet_ ? telnet_->wire : to_terminal;
  char buf[16384];
  auto take_from_program = [&] {
    ssize_t n;
    while ((n = recv(carried, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
      const std::string_view bytes(buf, static_cast<size_t>(n));
      if (telnet_) {
        telnet_->send(bytes);
      } else {
        to_terminal += bytes;
      }
    }
  };
  auto put_to_caller = [&] {
    ssize_t n =
        telnet_ ? send(caller_.fd, to_caller.data(), to_caller.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                : write(caller_.fd, to_caller.data(), to_caller.size());
    if (n > 0) to_caller.erase(0, static_cast<size_t>(n));
  };
  auto deadline = Clock::now() + limit;
  while (pid > 0) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      code = exit_code_of(status);
      break;
    }
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    // poll ignores an entry whose descriptor is -1, so a line that has ended no longer wakes the
    // loop while the program finishes.
    pollfd p[2] = {{caller_.ended ? -1 : caller_.fd, 0, 0}, {carried, POLLIN, 0}};
    // Above 64 KiB the relay stops asking for input, so a slow program holds back the door as it
    // would on a real line instead of growing the buffer.
    if (to_program.size() < 65536) p[0].events |= POLLIN;
    if (!to_caller.empty()) p[0].events |= POLLOUT;
    if (!to_program.empty()) p[1].events |= POLLOUT;
    poll(p, 2, 20);
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = telnet_ ? recv(caller_.fd, buf, sizeof buf, MSG_DONTWAIT)
                          : read(caller_.fd, buf, sizeof buf);
      if (n > 0 && telnet_) {
        telnet_->receive(std::string_view(buf, static_cast<size_t>(n)));
        to_program += telnet_->data;
        telnet_->data.clear();
      } else if (n > 0) {
        to_program.append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        caller_.ended = true;        // 0, or EIO once the door has let go of the terminal
        shutdown(carried, SHUT_WR);  // the door has hung up: an end of file to the program
      }
    }
    if (!caller_.ended && !to_caller.empty()) put_to_caller();
    if (p[1].revents & POLLIN) take_from_program();
    if ((p[1].revents & POLLOUT) && !to_program.empty()) {
      ssize_t n = send(carried, to_program.data(), to_program.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) to_program.erase(0, static_cast<size_t>(n));
    }
    read_stream(console_);
  }
  // What the program left unread is the caller's again; its last words go out.
  std::string unread;
  ssize_t n;
  // Reads from the kept copy of the program's own end, so it gets what was delivered to the
  // program but not read by it.
  while ((n = recv(program_end, buf, sizeof buf, MSG_DONTWAIT)) > 0)
    unread.append(buf, static_cast<size_t>(n));
  // The order matters: `unread` was passed on before `to_program`, which never left the relay. If
  // the door sent "ABCDEF", the program read "AB" and "EF" was still queued here, "CDEF" is
  // appended.
  caller_.data += unread + to_program;
  // The loop stops as soon as the program has exited, so its last output may still be in the
  // socket.
  take_from_program();
  close(carried);
  close(program_end);
  if (telnet_) {
    write_telnet_wire();
  } else if (!caller_.ended && !to_terminal.empty()) {
    write_all(caller_, "caller's line", to_terminal);
  }
  return code;
}

// Drops the caller's side, which the program sees as a lost line. What was received stays
// readable; later reads do nothing, and writes fail as not open.
void Session::hang_up() {
  read_stream(caller_);
  if (caller_.fd >= 0) close(caller_.fd);
  caller_.fd = -1;
  caller_.ended = true;
}

// Closing the master side hangs up the terminal, which sends SIGHUP to the program as its session
// leader.
void Session::close_console() {
  read_stream(console_);
  if (console_.fd >= 0) close(console_.fd);
  console_.fd = -1;
  console_.ended = true;
}

void Session::resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // Setting a new size on the master side also makes the kernel send SIGWINCH to the terminal's
  // foreground process group.
  if (console_.fd >= 0) ioctl(console_.fd, TIOCSWINSZ, &ws);
}

void Session::signal(int sig) {
  // Goes to the started process alone, not its group, and not after its end is recorded, when the
  // number may belong to another process.
  if (pid_ > 0 && !exit_code_) kill(pid_, sig);
}

void Session::reap(int status) {
  if (WIFEXITED(status)) {
    exit_code_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit_code_ = 128 + WTERMSIG(status);
  } else {
    exit_code_ = 255;
  }
}

std::optional<int> Session::wait_exit(Millis limit) {
  // The process can be waited for just once, so later calls answer from the stored code.
  if (exit_code_) return exit_code_;
  if (pid_ <= 0) return std::nullopt;
  auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reap(status);
      read_stream(console_);  // what the program wrote just before it ended
      read_stream(caller_);
      return exit_code_;
    }
    if (Clock::now() >= deadline) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      reap(status);
      // The killed process still had to be waited for, but its 137 is not a result of its own.
      // With the code cleared and pid_ at -1, later calls return nullopt and neither signal nor
      // the destructor touches the old number.
      exit_code_.reset();
      pid_ = -1;
      return std::nullopt;
    }
    pump(std::min(ms_left(deadline), 20));
  }
}

::testing::AssertionResult Session::expect_exit(int code, Millis limit) {
  auto got = wait_exit(limit);
  if (!got) {
    return ::testing::AssertionFailure()
           << "still running after " << limit.count() << " ms (killed); console got \""
           << printable(console_.data) << "\", caller got \"" << printable(caller_.data) << "\"";
  }
  if (*got != code) {
    return ::testing::AssertionFailure()
           << "exit code " << *got << ", expected " << code << "; console got \""
           << printable(console_.data) << "\", caller got \"" << printable(caller_.data) << "\"";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
