/*
 * Runs child programs and takes their times, exit codes and memory. Timed runs go through spawn,
 * which sets up the child's files with posix_spawn, and wait_for, which collects its status and
 * resource usage. The memory reading takes another path: it forks, lets the child be traced and
 * reads its /proc entries while it is held at its exit. Both paths first build the argument and
 * environment arrays with Exec, and both report -1 for a child that gave no exit code.
 */
#include "bench/measure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace bench {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// The child's arguments and environment (this one's, changed as asked) as exec takes them.
struct Exec {
  // The pointer arrays hold addresses into env and into the Child's own argv strings, so the Child
  // must outlive this object, and a copy of it would still point into the first one's env.
  std::vector<std::string> env;
  std::vector<char*> envp, argv;
  explicit Exec(const Child& c) {
    for (char** e = environ; *e; ++e) {
      std::string_view kv(*e);
      std::string key(kv.substr(0, kv.find('=')));
      bool drop = std::find(c.unset_env.begin(), c.unset_env.end(), key) != c.unset_env.end();
      for (const auto& [k, v] : c.env) drop = drop || k == key;
      if (!drop) env.emplace_back(kv);
    }
    for (const auto& [k, v] : c.env) env.push_back(k + "=" + v);
    // Pointers are taken only once env is complete, since a later push_back could move the
    // strings.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
  }
};

// The child started without copying this process, so that neither the time of a copy nor its
// memory counts for the child; 0 when it cannot start.
pid_t spawn(const Child& c) {
  Exec x(c);
  auto& env = x.env;

  // File actions run in the order they are added, so the change of directory comes first and
  // relative redirection paths count from the child's directory.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!c.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, c.cwd.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, c.stdin_path.c_str(), O_RDONLY, 0);
  if (c.stdout_fd >= 0)
    posix_spawn_file_actions_adddup2(&fa, c.stdout_fd, 1);
  else
    posix_spawn_file_actions_addopen(&fa, 1, c.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  if (!c.stderr_path.empty())
    posix_spawn_file_actions_addopen(&fa, 2, c.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  if (c.line_fd >= 0) posix_spawn_file_actions_adddup2(&fa, c.line_fd, 3);
  // The PATH of the child finds the program, as it will find the archivers.
  std::string path = c.argv[0];
  if (path.find('/') == std::string::npos) {
    for (const auto& e : env) {
      if (!e.starts_with("PATH=")) continue;
      std::string_view dirs = std::string_view(e).substr(5);
      while (!dirs.empty()) {
        std::string dir(dirs.substr(0, dirs.find(':')));
        // The last directory has no colon after it, so the step is capped at what is left:
        // "/bin:/usr/bin" loses 5 characters, then 8 rather than 9.
        dirs.remove_prefix(std::min(dirs.size(), dir.size() + 1));
        if (::access((dir + "/" + c.argv[0]).c_str(), X_OK) == 0) {
          path = dir + "/" + c.argv[0];
          break;
        }
      }
    }
  }
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, x.argv.data(), x.envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : 0;
}

int wait_for(pid_t pid, rusage* ru) {
  int status = 0;
  while (::wait4(pid, &status, 0, ru) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Outcome run(const Child& c, const std::function<void(double)>& while_running) {
  Outcome out;
  const double start = now();
  const pid_t pid = spawn(c);
  // The callback runs even when the child did not start, so it must not wait for one without end.
  if (while_running) while_running(start);
  if (pid == 0) return out;
  rusage ru{};
  out.exit_code = wait_for(pid, &ru);
  out.seconds = now() - start;
  out.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                    static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  return out;
}

Together run_together(const std::vector<Child>& children) {
  Together t;
  std::vector<pid_t> pids;
  const double start = now();
  for (const auto& c : children) pids.push_back(spawn(c));
  // Waiting in start order still finds the last end: a child that has already finished is
  // collected at once.
  for (pid_t pid : pids) {
    rusage ru{};
    t.exit_codes.push_back(pid ? wait_for(pid, &ru) : -1);
  }
  t.seconds = now() - start;
  return t;
}

namespace {

long status_kib(const std::string& file, std::string_view key) {
  std::ifstream in(file);
  long total = -1;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(key)) continue;
    // Matching lines are summed, and -1 stays only when none matched: 120 and then 30 give 150.
    // atol skips the blanks after the key and stops at the unit.
    total = std::max(total, 0L) + std::atol(line.c_str() + key.size());
  }
  return total;
}

}  // namespace

Memory memory_at_exit(const Child& c) {
  Memory m;
  Exec x(c);
  // The child has to ask for tracing itself, hence fork and not spawn. The exec replaces the
  // copied address space, so the copy does not enter the peak. execve searches no PATH, so argv[0]
  // must be a path here.
  const pid_t pid = ::fork();
  if (pid < 0) return m;
  if (pid == 0) {
    if (!c.cwd.empty() && ::chdir(c.cwd.c_str()) != 0) ::_exit(127);
    const int in = ::open(c.stdin_path.c_str(), O_RDONLY);
    const int out = ::open(c.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(127);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execve(x.argv[0], x.argv.data(), x.envp.data());
    ::_exit(127);
  }
  int status = 0;
  // Stopped at the exec; from there on, stopped once more when it exits.
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return m;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  for (;;) {
    if (::waitpid(pid, &status, 0) != pid) return m;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    // The exit event arrives as a SIGTRAP stop with the event number in the byte above. The
    // address space still exists at this point, so /proc can be read; after the real exit it could
    // not.
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      const std::string proc = "/proc/" + std::to_string(pid);
      m.peak_kib = status_kib(proc + "/status", "VmHWM:");
      m.private_kib = status_kib(proc + "/smaps_rollup", "Private_Dirty:");
      ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
      continue;
    }
    // Other signals that stop the child are passed on to it, so it behaves as it would untraced; a
    // SIGTRAP is held back.
    const int sig = WIFSTOPPED(status) ? WSTOPSIG(status) : 0;
    ::ptrace(PTRACE_CONT, pid, nullptr, sig == SIGTRAP ? 0 : sig);
  }
  m.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

Spread spread(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.min = v.front();
  s.max = v.back();
  size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  // Quartiles are measured values, not interpolated, and lie equally far from both ends: nine
  // values give v[2] and v[6], four give v[0] and v[3].
  s.q1 = v[(n - 1) / 4];
  s.q3 = v[n - 1 - (n - 1) / 4];
  return s;
}

}  // namespace bench
