#include "bench/measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace bench {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Outcome run(const Child& c, const std::function<void(double)>& while_running) {
  Outcome out;
  const double start = now();
  pid_t pid = ::fork();
  if (pid < 0) return out;
  if (pid == 0) {
    for (const auto& [k, v] : c.env) ::setenv(k.c_str(), v.c_str(), 1);
    for (const auto& k : c.unset_env) ::unsetenv(k.c_str());
    if (!c.cwd.empty() && ::chdir(c.cwd.c_str()) != 0) ::_exit(127);
    int in = ::open(c.stdin_path.c_str(), O_RDONLY);
    int o = ::open(c.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(o, 1);
    if (c.line_fd >= 0) {
      if (c.line_fd == 3) {
        ::fcntl(3, F_SETFD, 0);
      } else {
        ::dup2(c.line_fd, 3);
      }
    }
    std::vector<char*> argv;
    for (const auto& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  if (while_running) while_running(start);
  int status = 0;
  rusage ru{};
  while (::wait4(pid, &status, 0, &ru) < 0) {
  }
  out.seconds = now() - start;
  out.max_rss_kib = ru.ru_maxrss;
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

Spread spread(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.min = v.front();
  s.max = v.back();
  size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return s;
}

}  // namespace bench
