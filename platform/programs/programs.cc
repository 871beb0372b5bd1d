#include "platform/programs/programs.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/line/line.h"

namespace platform {

std::vector<std::string> split_command_tail(std::string_view tail) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    size_t j = i;
    while (j < tail.size() && tail[j] != ' ' && tail[j] != '\t') ++j;
    if (j > i) out.emplace_back(tail.substr(i, j - i));
    i = j;
  }
  return out;
}

namespace {

// What a child gets when the program that started it ends.
constexpr int kParentDeathSignal = SIGTERM;
// How often a wait looks at the hang-up flag, and how long a child told to end may take to.
constexpr int kWaitStepMs = 20;
constexpr int kEndGraceMs = 2000;

void sleep_ms(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1'000'000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// Waits for `pid` for at most `limit_ms` (forever when negative); true once it has been reaped.
// A hang-up (SIGHUP or SIGTERM to the door) stops an endless wait, so that the call can end.
bool reap(pid_t pid, int& status, int limit_ms) {
  for (int waited = 0;;) {
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return true;
    if (got < 0 && errno != EINTR) return false;
    if (limit_ms < 0) {
      if (hangup_signalled()) return false;
    } else if (waited >= limit_ms) {
      return false;
    } else {
      waited += kWaitStepMs;
    }
    sleep_ms(kWaitStepMs);
  }
}

// The call is ending: the child is told to end (an adapter's own tools follow it), and killed
// when it does not within the grace.
void end_child(pid_t pid, int& status) {
  ::kill(pid, SIGTERM);
  if (reap(pid, status, kEndGraceMs)) return;
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Makes `fd` the child's descriptor `target`, or /dev/null there when `fd` is below 0; false when
// that fails. Only async-signal-safe calls: it runs between fork and exec.
bool place(int fd, int target, int null_flags) {
  if (fd < 0) {
    int null_fd = ::open("/dev/null", null_flags);
    if (null_fd < 0) return false;
    if (null_fd != target) {
      if (::dup2(null_fd, target) < 0) return false;
      ::close(null_fd);
    }
    return true;
  }
  return fd == target || ::dup2(fd, target) >= 0;
}

[[noreturn]] void exec_child(pid_t parent, const char* name, char* const* argv, ChildStdio stdio,
                             const char* cwd, int report_fd) {
  // The child goes when the door goes, however the door ends: a transfer program or archiver
  // left running would go on working on the caller's line or the node's files unseen. Each
  // adapter starts its own tools through here, so the whole chain ends.
  ::prctl(PR_SET_PDEATHSIG, kParentDeathSignal);
  if (::getppid() != parent) ::_exit(127);  // the door ended before the request was in place
  // The child starts with default signal handling, whatever the door ignores.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // The caller's own descriptor is left as it is, so a closed one stays closed, not an error.
  bool ok = (stdio.in_fd == 0 || place(stdio.in_fd, 0, O_RDONLY)) &&
            (stdio.out_fd == 1 || place(stdio.out_fd, 1, O_WRONLY)) &&
            (stdio.err_fd == 2 || place(stdio.err_fd, 2, O_WRONLY)) &&
            (cwd == nullptr || ::chdir(cwd) == 0);
  if (ok && stdio.max_file_bytes > 0) {
    struct rlimit lim {};
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(stdio.max_file_bytes);
    ok = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
  }
  if (ok) ::execvp(name, argv);
  int err = errno;
  ssize_t ignored = ::write(report_fd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

class SystemPrograms final : public Programs {
 public:
  std::expected<int, SpawnError> run(const std::string& name, const std::vector<std::string>& args,
                                     ChildStdio stdio, const std::string& cwd) override {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(name.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    flush_all_lines();  // what the door sent goes before anything the program sends
    // A failed exec reports its errno through this pipe; a started program closes it unseen.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(SpawnError::NotStarted);
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
      ::close(report[0]);
      ::close(report[1]);
      return std::unexpected(SpawnError::NotStarted);
    }
    if (pid == 0) {
      ::close(report[0]);
      exec_child(parent, name.c_str(), argv.data(), stdio, cwd.empty() ? nullptr : cwd.c_str(),
                 report[1]);
    }
    ::close(report[1]);
    int err = 0;
    ssize_t got;
    while ((got = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);

    int status = 0;
    if (!reap(pid, status, -1)) {
      if (!hangup_signalled()) return std::unexpected(SpawnError::NotStarted);
      end_child(pid, status);
    }
    if (got > 0) return std::unexpected(SpawnError::NotStarted);
    if (WIFEXITED(status)) {
      return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
  }
};

}  // namespace

Programs& system_programs() {
  static SystemPrograms programs;
  return programs;
}

}  // namespace platform
