// telnet-listener: accepts telnet callers on 127.0.0.1 and starts one command per connection with
// the connection as descriptor 3, the way a BBS hands a raw telnet socket to a door. Standard
// input and output stay the command's own (its local console). For local trials only.
//   telnet-listener [--once] PORT COMMAND [ARG...]
// PORT 0 takes a free port. Once listening it writes "listening on 127.0.0.1:PORT" to standard
// error; each command gets OMV_CALL=N (1, 2, ...). With --once it serves one connection and ends
// with the command's exit status.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

int usage() {
  std::fputs("usage: telnet-listener [--once] PORT COMMAND [ARG...]\n", stderr);
  return 2;
}

int listen_on(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 8) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int bound_port(int s) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) return -1;
  return ntohs(a.sin_port);
}

// Runs the command for one connection; returns its process id, or -1.
pid_t start_call(int conn, int call, char** command) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  // The connection becomes descriptor 3 and is inherited; the listening socket is close-on-exec.
  if (conn == 3) {
    int flags = fcntl(3, F_GETFD);
    fcntl(3, F_SETFD, flags & ~FD_CLOEXEC);
  } else if (dup2(conn, 3) != 3) {
    _exit(127);
  }
  signal(SIGPIPE, SIG_DFL);
  signal(SIGCHLD, SIG_DFL);
  setenv("OMV_CALL", std::to_string(call).c_str(), 1);
  execvp(command[0], command);
  std::fprintf(stderr, "telnet-listener: cannot start %s: %s\n", command[0], std::strerror(errno));
  _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  bool once = false;
  if (i < argc && std::string_view(argv[i]) == "--once") {
    once = true;
    ++i;
  }
  if (argc - i < 2) return usage();
  char* end = nullptr;
  long port = std::strtol(argv[i], &end, 10);
  if (*argv[i] == '\0' || *end != '\0' || port < 0 || port > 65535) return usage();
  char** command = argv + i + 1;

  signal(SIGPIPE, SIG_IGN);
  // Ended calls are reaped by the system unless one call is waited for.
  if (!once) signal(SIGCHLD, SIG_IGN);
  int s = listen_on(static_cast<int>(port));
  if (s < 0) {
    std::fprintf(stderr, "telnet-listener: cannot listen on 127.0.0.1:%ld: %s\n", port,
                 std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "listening on 127.0.0.1:%d\n", bound_port(s));
  for (int call = 1;; ++call) {
    int conn = accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::fprintf(stderr, "telnet-listener: accept: %s\n", std::strerror(errno));
      return 1;
    }
    pid_t pid = start_call(conn, call, command);
    close(conn);
    if (pid < 0) std::fprintf(stderr, "telnet-listener: fork: %s\n", std::strerror(errno));
    if (!once) continue;
    close(s);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}
