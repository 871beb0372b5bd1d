/*
 * Starts a child with a chosen environment, directory and descriptors, waits for it and reports
 * its time, memory and exit code. run() does the work; peak_rss_kib() wraps the command in
 * /usr/bin/time and goes through run() as well. spread() condenses the repeated results. Setup is
 * finished before the clock starts, so it does not count for the child.
 */
#include "bench/measure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace bench {

// The clock's origin has no meaning, so only differences between two calls are useful.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Outcome run(const Child& c, const std::function<void(double)>& while_running) {
  Outcome out;
  // The child's environment: this one's, changed as asked.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    std::string key(kv.substr(0, kv.find('=')));
    bool drop = std::find(c.unset_env.begin(), c.unset_env.end(), key) != c.unset_env.end();
    // A key that will be set is dropped from the inherited ones too, so it cannot appear twice.
    for (const auto& [k, v] : c.env) drop = drop || k == key;
    if (!drop) env.emplace_back(kv);
  }
  for (const auto& [k, v] : c.env) env.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  // These pointers reach into the strings of `env`, which must not change from here until the
  // spawn.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (const auto& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Spawned without copying this process, so that neither the time of a copy nor its memory
  // counts for the child.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Actions are carried out in order, so relative paths in the opens below start from the new
  // directory.
  if (!c.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, c.cwd.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, c.stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, c.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  if (!c.stderr_path.empty())
    posix_spawn_file_actions_addopen(&fa, 2, c.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  // The duplicate does not inherit close-on-exec and so outlives the start of the program.
  if (c.line_fd >= 0) posix_spawn_file_actions_adddup2(&fa, c.line_fd, 3);
  // The PATH of the child finds the program, as it will find the archivers.
  std::string path = c.argv[0];
  if (path.find('/') == std::string::npos) {
    for (const auto& e : env) {
      if (!e.starts_with("PATH=")) continue;
      std::string_view dirs = std::string_view(e).substr(5);
      while (!dirs.empty()) {
        std::string dir(dirs.substr(0, dirs.find(':')));
        // For "/a:/b" this removes 3 characters, then the 2 that remain, which ends the loop.
        dirs.remove_prefix(std::min(dirs.size(), dir.size() + 1));
        if (::access((dir + "/" + c.argv[0]).c_str(), X_OK) == 0) {
          path = dir + "/" + c.argv[0];
          break;
        }
      }
    }
  }
  const double start = now();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    // Also called when the start failed, so that the caller can close its descriptors.
    if (while_running) while_running(start);
    return out;
  }
  if (while_running) while_running(start);
  int status = 0;
  rusage ru{};
  // A signal may interrupt the wait; the child is still running then.
  while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  out.seconds = now() - start;
  out.max_rss_kib = ru.ru_maxrss;
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

long peak_rss_kib(Child c, const std::string& scratch) {
  const std::string report = scratch + "/peak.rss";
  std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", report};
  argv.insert(argv.end(), c.argv.begin(), c.argv.end());
  c.argv = std::move(argv);
  run(c);
  // The figure is the last line; a line on a non-zero exit status may come before it.
  std::ifstream in(report);
  long kib = -1;
  for (std::string line; std::getline(in, line);) {
    // Only a line made up of digits counts, so the note about a non-zero status, which a good pack
    // call causes, is passed over.
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
      kib = std::stol(line);
  }
  return kib;
}

Spread spread(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.min = v.front();
  s.max = v.back();
  size_t n = v.size();
  // An even count takes the mean of the middle pair: 1, 2, 3, 10 give 2.5. No values at all give
  // zeros.
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return s;
}

}  // namespace bench
